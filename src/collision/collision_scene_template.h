#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "collision/collision_2d.h"
#include "collision/collision_2d_shape_type.h"
#include "collision/collision_2d_type.h"
#include "collision/collision_bounds.h"
#include "collision/collision_circle.h"
#include "collision/collision_data_structure_2d_tree_pool.h"
#include "collision/collision_matrix_utility.h"
#include "collision/collision_rect.h"
#include "math/vector2.h"
#include "system/array_pool.h"
#include "system/list_membered_sort.h"
#include "system/stack.h"

namespace zlt::collision {

// The collision shapes of one world: touch areas picked by touches and
// collision bodies tested between paired groups, kept in per-space lists.
template <class Owner>
class Collision_scene_template {
public:
    using Collision_2d = Collision_2d_template<Owner>;
    using Collision_rect = Collision_rect_template<Owner>;
    using Collision_circle = Collision_circle_template<Owner>;
    using Rect_pool = system::Array_pool<Collision_rect, typename Collision_rect::Behavior>;
    using Circle_pool = system::Array_pool<Collision_circle, typename Collision_circle::Behavior>;
    using List = system::List_membered<Collision_2d>;
    using Tree = Collision_data_structure_2d_tree_pool_template<Owner>;
    using Transform_reference = typename Collision_2d::Transform_reference;

    struct Collision_2d_reference {
        int32_t type = Collision_2d_shape_type::none;
        void* pool = nullptr;
        uint32_t index = 0;
        Collision_2d* shape = nullptr;
        uint64_t id = 0;

        bool is_available() const {
            if (pool == nullptr || id == 0) return false;
            if (type == Collision_2d_shape_type::rect) return live(*static_cast<Rect_pool*>(pool));
            if (type == Collision_2d_shape_type::circle) return live(*static_cast<Circle_pool*>(pool));
            return false;
        }
        Transform_reference get_transform_2d() const {
            return is_available() ? shape->transform_2d_reference : Transform_reference();
        }
        bool set_transform_2d(const Transform_reference& transform) const {
            if (!is_available()) return false;
            shape->transform_2d_reference = transform;
            return true;
        }
        typename Rect_pool::Reference get_rect() const {
            typename Rect_pool::Reference r;
            if (type != Collision_2d_shape_type::rect || !is_available()) return r;
            Rect_pool* p = static_cast<Rect_pool*>(pool);
            r.pool = p;
            r.index = index;
            r.id = p->infos[index].id;
            r.item = static_cast<Collision_rect*>(shape);
            return r;
        }
        typename Circle_pool::Reference get_circle() const {
            typename Circle_pool::Reference r;
            if (type != Collision_2d_shape_type::circle || !is_available()) return r;
            Circle_pool* p = static_cast<Circle_pool*>(pool);
            r.pool = p;
            r.index = index;
            r.id = p->infos[index].id;
            r.item = static_cast<Collision_circle*>(shape);
            return r;
        }
        // The slot is freed; the transform stays with the owner object.
        void release() const {
            if (type == Collision_2d_shape_type::rect) {
                typename Rect_pool::Reference r = get_rect();
                r.release();
            } else if (type == Collision_2d_shape_type::circle) {
                typename Circle_pool::Reference r = get_circle();
                r.release();
            }
        }
        Collision_2d* operator->() const { return shape; }

    private:
        template <class Pool>
        bool live(Pool& p) const {
            return index < p.infos.size() && p.infos[index].live == 1 && p.infos[index].id == id;
        }
    };

    struct Group_pair {
        int32_t group_a = 0;
        int32_t group_b = 0;
        int32_t enabled = 1;
    };
    struct Group_local_data {
        int32_t group_id = 0;
        uint32_t start = 0;
        uint32_t count = 0;
        typename Tree::Group_tree* tree = nullptr;
    };
    struct Collision_2d_T_local_data {
        std::vector<Collision_2d*> shapes;
    };
    struct Collision_2d_T_scene_local_data {
        std::vector<Collision_2d*> shapes;
        std::vector<Collision_bounds> bounds;
        std::vector<Group_local_data> groups;
    };

    Collision_scene_template() : rect_pool(64), circle_pool(64) { space_lists[0]; }
    Collision_scene_template(const Collision_scene_template&) = delete;
    Collision_scene_template& operator=(const Collision_scene_template&) = delete;
    virtual ~Collision_scene_template() = default;

    Collision_2d_reference new_item(Collision_2d_shape_type::Enum shape, Collision_2d_type::Enum type) {
        Collision_2d_reference reference;
        Collision_2d* item;
        if (shape == Collision_2d_shape_type::rect) {
            typename Rect_pool::Reference r = rect_pool.new_item();
            reference.pool = &rect_pool;
            reference.index = r.index;
            reference.id = r.id;
            item = r.item;
        } else if (shape == Collision_2d_shape_type::circle) {
            typename Circle_pool::Reference c = circle_pool.new_item();
            reference.pool = &circle_pool;
            reference.index = c.index;
            reference.id = c.id;
            item = c.item;
        } else {
            return reference;
        }
        // The pool built the item afresh: empty link and transform, group 0,
        // enabled, geometry at its defaults.
        item->collision_type = type;
        item->shape_type = shape;
        item->index = reference.index;
        item->id = reference.id;
        reference.type = shape;
        reference.shape = item;
        return reference;
    }

    List& get_space_list(int index) { return space_lists[index]; }
    List& get_gui_space_list(int index) { return gui_space_lists[index]; }

    // Stores the pair under the smaller group, the only key detection reads.
    void set_group_pair(int a, int b, int enabled) {
        if (b < a) std::swap(a, b);
        Group_pair& pair = group_pairs[a][b];
        pair.group_a = a;
        pair.group_b = b;
        pair.enabled = enabled;
    }

    // Offers the touch to the touch areas under `point` (world units of the
    // current space), topmost first. F::on_touch(owner, touch) delivers it and
    // returns the event's continue flag; 0 ends the dispatch.
    template <class F>
    void find_include_point_all_gui(const math::Vector2& point, void* touch) {
        unsigned frame = picking_stack.push();
        List& list = get_gui_space_list(current_space_index);
        system::List_membered_sort<Collision_2d, typename Collision_2d::List_tree_order>::sort(list);
        system::List_membered_sort<Collision_2d, typename Collision_2d::List_z_order>::sort(list);
        system::List_membered_sort<Collision_2d, typename Collision_2d::List_layer_order>::sort(list);
        {
            std::vector<Collision_2d*>& shapes = picking_stack.at(frame).shapes;
            shapes.clear();
            for (auto* n = list.sentinel()->next; n != list.sentinel(); n = n->next) shapes.push_back(n->owner);
        }
        for (size_t i = picking_stack.at(frame).shapes.size(); i-- > 0;) {
            Collision_2d* s = picking_stack.at(frame).shapes[i];
            if (s->enable == 0) continue;
            if (!hit(*s, point)) continue;
            if (F::on_touch(s->owner, touch) == 0) break;
        }
        picking_stack.pop();
    }

    // One detection pass over the bodies of the current space; every contact
    // between bodies of an enabled group pair goes to F::on_collision(a, b).
    template <class F>
    void collision_detection_all() {
        unsigned frame = detection_stack.push();
        // With no pair enabled nothing can be reported, so no tree is built;
        // the list still takes its group order, as in a full pass, so a pass
        // after a pair is enabled builds the same trees.
        if (!has_enabled_pair()) {
            begin_scene_collision_detection_all(frame);
            detection_stack.pop();
            return;
        }
        uint64_t pass = tree.begin_pass();
        begin_collision_detection_pair(frame, pass);
        size_t runs = detection_stack.at(frame).groups.size();
        for (size_t i = 0; i < runs; ++i) {
            int32_t group_i = detection_stack.at(frame).groups[i].group_id;
            auto outer = group_pairs.find(group_i);
            if (outer == group_pairs.end()) continue;
            for (size_t j = i; j < runs; ++j) {
                const Group_local_data& gj = detection_stack.at(frame).groups[j];
                auto inner = outer->second.find(gj.group_id);
                if (inner == outer->second.end() || inner->second.enabled == 0) continue;
                const typename Tree::Group_tree& tree_j = *gj.tree;
                tree.template collision_check<F>(*detection_stack.at(frame).groups[i].tree, tree_j);
            }
        }
        for (Group_local_data& group : detection_stack.at(frame).groups) tree.release(group.tree);
        tree.end_pass(pass);
        detection_stack.pop();
    }

    bool has_enabled_pair() const {
        for (const auto& outer : group_pairs)
            for (const auto& inner : outer.second)
                if (inner.second.enabled != 0) return true;
        return false;
    }

    // Sorts the current space's bodies by group and brings one tree per group
    // up to date in the given frame of detection_stack; each group gets the
    // tree it had in the pass before when there is one.
    void begin_collision_detection_pair(unsigned frame, uint64_t pass) {
        begin_scene_collision_detection_all(frame, true);
        Collision_2d_T_scene_local_data& data = detection_stack.at(frame);
        for (Group_local_data& group : data.groups) group.tree = tree.take(group.group_id, pass, true);
        for (Group_local_data& group : data.groups) {
            if (group.tree == nullptr) group.tree = tree.take(group.group_id, pass, false);
            group.tree->construct(data.shapes.data() + group.start, data.bounds.data() + group.start, group.count);
        }
    }

    // With `bounds`, also the world bounds of every body, taken while the
    // list walk has the shape at hand.
    void begin_scene_collision_detection_all(unsigned frame, bool bounds = false) {
        List& list = get_space_list(current_space_index);
        // A stable sort leaves an ordered list as it is, and after the first
        // pass the list stays ordered until bodies join or change group: read
        // the list first and sort only when it turns out unordered.
        if (!collect_group_runs(list, detection_stack.at(frame), bounds)) {
            order_by_group(list);
            collect_group_runs(list, detection_stack.at(frame), bounds);
        }
    }

    // Ascending group order, equal groups in list order, as a stable sort
    // leaves it; a body found out of order goes straight behind the last
    // body of its group before it, so a list with a few bodies that joined
    // or changed group costs about one walk.
    void order_by_group(List& list) {
        using Node = typename List::Node;
        group_tails.clear();
        Node* sentinel = list.sentinel();
        for (Node* n = sentinel->next; n != sentinel;) {
            Node* next = n->next;
            int32_t g = n->owner->group_id;
            if (group_tails.empty() || group_tails.back().group < g) {
                group_tails.push_back({g, n});
            } else if (group_tails.back().group == g) {
                group_tails.back().tail = n;
            } else {
                auto above = std::upper_bound(group_tails.begin(), group_tails.end(), g,
                                              [](int32_t v, const Group_tail& t) { return v < t.group; });
                n->unlink();
                n->insert_before(above == group_tails.begin() ? *sentinel->next : *(above - 1)->tail->next);
                if (above != group_tails.begin() && (above - 1)->group == g)
                    (above - 1)->tail = n;
                else
                    group_tails.insert(above, {g, n});
            }
            n = next;
        }
    }

    // Fills the shape array and the group runs from the list; false when the
    // list is not in ascending group order.
    static bool collect_group_runs(List& list, Collision_2d_T_scene_local_data& data, bool bounds = false) {
        data.shapes.clear();
        data.bounds.clear();
        data.groups.clear();
        for (auto* n = list.sentinel()->next; n != list.sentinel(); n = n->next) {
            Collision_2d* s = n->owner;
            uint32_t at = static_cast<uint32_t>(data.shapes.size());
            data.shapes.push_back(s);
            if (bounds) data.bounds.push_back(Tree::shape_bounds(s));
            if (data.groups.empty() || data.groups.back().group_id != s->group_id) {
                if (!data.groups.empty() && s->group_id < data.groups.back().group_id) return false;
                Group_local_data group;
                group.group_id = s->group_id;
                group.start = at;
                data.groups.push_back(group);
            }
            ++data.groups.back().count;
        }
        return true;
    }

    // Whether the point (world units) lies in the touch area: lower edges
    // inside, upper edges outside, circles strictly.
    static bool hit(Collision_2d& s, const math::Vector2& point) {
        if (!s.transform_2d_reference.is_available()) return false;
        const math::Matrix4x4& m = s.transform_2d_reference->value.get_matrix();
        if (!Collision_matrix_utility::is_invertible(m)) return false;
        math::Matrix4x4 inverse;
        math::Matrix4x4::affine_inverse(m, inverse);
        math::Vector2 q = Collision_matrix_utility::apply(inverse, point.x, point.y);
        if (s.shape_type == Collision_2d_shape_type::rect) {
            const Collision_box& r = static_cast<Collision_rect&>(s).rect;
            return r.x <= q.x && q.x < r.x + r.width && r.y <= q.y && q.y < r.y + r.height;
        }
        if (s.shape_type == Collision_2d_shape_type::circle) {
            Collision_circle& c = static_cast<Collision_circle&>(s);
            float dx = q.x - c.center.x, dy = q.y - c.center.y;
            return dx * dx + dy * dy < c.radius * c.radius;
        }
        return false;
    }

    struct Group_tail {
        int32_t group;
        typename List::Node* tail;
    };
    std::vector<Group_tail> group_tails;

    system::Stack<Collision_2d_T_local_data> picking_stack;
    system::Stack<Collision_2d_T_scene_local_data> detection_stack;
    Rect_pool rect_pool;
    Circle_pool circle_pool;
    std::map<int32_t, std::map<int32_t, Group_pair>> group_pairs;
    Tree tree;
    int32_t current_space_index = 0;
    std::map<int32_t, List> space_lists;
    std::map<int32_t, List> gui_space_lists;
};

}  // namespace zlt::collision
