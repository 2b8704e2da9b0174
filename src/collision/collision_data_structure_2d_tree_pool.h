#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "collision/collision_2d.h"
#include "collision/collision_2d_shape_type.h"
#include "collision/collision_box.h"
#include "collision/collision_circle.h"
#include "collision/collision_detection_circle.h"
#include "collision/collision_detection_rect.h"
#include "collision/collision_matrix_utility.h"
#include "collision/collision_rect.h"
#include "system/stack.h"
#include "system/tree_pool.h"

namespace zlt::collision {

// Binary trees of world-space bounds over the bodies of one group, split at
// the median along the longer side; built and walked without recursion.
template <class Owner>
class Collision_data_structure_2d_tree_pool_template {
public:
    using Shape = Collision_2d_template<Owner>;
    using Rect = Collision_rect_template<Owner>;
    using Circle = Collision_circle_template<Owner>;

    struct Node {
        Collision_box bounds;
        Shape* shape = nullptr;
    };
    using Tree = system::Tree_pool<Node, system::Tree_pool_behavior>;
    using Reference = typename Tree::Reference;

    struct Construct_data {
        uint32_t begin = 0;
        uint32_t end = 0;
        Reference node;
    };
    // Leaf order key: a centre coordinate and the leaf's shape-array position.
    struct Leaf_key {
        float key = 0.0f;
        uint32_t leaf = 0;
    };
    // The split works on leaf positions in the shape array, with bounds and
    // flags kept in compact arrays beside them rather than in the pooled
    // nodes: a pass then touches a few bytes per leaf and level, which stays
    // in cache where the nodes would not.
    struct Reference_construct_local_data {
        std::vector<uint32_t> x_sorted;
        std::vector<uint32_t> y_sorted;
        std::vector<uint32_t> scratch;
        std::vector<Construct_data> work;
        std::vector<Collision_box> bounds;
        std::vector<uint8_t> side;
        std::vector<Leaf_key> keys;
    };
    struct Collision_detection_data {
        Reference first;
        Reference second;
    };
    struct Collision_detection_local_data {
        std::vector<Collision_detection_data> work;
    };

    Collision_data_structure_2d_tree_pool_template() : tree_pool(16) {}
    virtual ~Collision_data_structure_2d_tree_pool_template() = default;

    // The world bounds of a body, as the tree and the exact tests see it.
    static Collision_box shape_bounds(Shape* shape) {
        const math::Matrix4x4& m = matrix_of(shape);
        if (shape->shape_type == Collision_2d_shape_type::circle) {
            Circle* c = static_cast<Circle*>(shape);
            return Collision_matrix_utility::bounds_of_circle(m, c->center, c->radius);
        }
        if (shape->shape_type == Collision_2d_shape_type::rect)
            return Collision_matrix_utility::bounds_of_rect(m, static_cast<Rect*>(shape)->rect);
        return Collision_box();
    }

    // Centre order of the sorts: greater first.
    static float x_center(const Collision_box& b) { return b.x + 0.5f * b.width; }
    static float y_center(const Collision_box& b) { return b.y + 0.5f * b.height; }

    Reference construct(Shape** shapes, unsigned count) {
        unsigned frame = construct_stack.push();
        Reference root = tree_pool.new_item();
        if (count == 0) {
            construct_stack.pop();
            return root;
        }
        Reference_construct_local_data& data = construct_stack.at(frame);
        data.bounds.resize(count);
        data.side.resize(count);
        data.x_sorted.resize(count);
        data.y_sorted.resize(count);
        data.scratch.resize(count);
        data.keys.resize(count);
        for (unsigned i = 0; i < count; ++i) data.bounds[i] = shape_bounds(shapes[i]);
        sort_by_center(data, data.x_sorted, x_center);
        sort_by_center(data, data.y_sorted, y_center);
        construct_from_array(root, shapes, data);
        construct_stack.pop();
        return root;
    }

    // The median split over the frame's sorted arrays, without recursion.
    // Inside a range both arrays keep their order, so the first half along
    // an axis is simply the first half of that axis' array: the leaves with
    // the larger centres, ties in shape-array order. Leaves are taken from
    // the pool only when they join their parent, so a tree's nodes lie in
    // the pool in about the order the walk visits them, pass after pass.
    void construct_from_array(const Reference& root, Shape** shapes, Reference_construct_local_data& data) {
        std::vector<Construct_data>& work = data.work;
        work.clear();
        work.push_back(Construct_data{0, static_cast<uint32_t>(data.x_sorted.size()), root});
        while (!work.empty()) {
            Construct_data range = work.back();
            work.pop_back();
            uint32_t b = range.begin, e = range.end;
            Node& node = range.node->value;
            node.bounds = union_of(data, b, e);
            if (e - b == 1) {
                range.node->add_child(new_leaf(shapes, data, b));
                continue;
            }
            uint32_t m = b + (e - b) / 2;
            if (node.bounds.width < node.bounds.height)
                partition(data.y_sorted, data.x_sorted, data, b, e, m);
            else
                partition(data.x_sorted, data.y_sorted, data, b, e, m);
            add_half(range.node, shapes, data, b, m);
            add_half(range.node, shapes, data, m, e);
        }
    }

    // Walks the pairs of nodes of two trees (or of one tree with itself) whose
    // bounds overlap; every pair of distinct leaves reached is tested exactly.
    template <class Behavior>
    int collision_check(const Reference& root_a, const Reference& root_b) {
        unsigned frame = check_stack.push();
        check_stack.at(frame).work.clear();
        check_stack.at(frame).work.push_back(Collision_detection_data{root_a, root_b});
        int result = 0;
        while (!check_stack.at(frame).work.empty()) {
            // A report may run a nested pass that moves the frames: index anew.
            std::vector<Collision_detection_data>& work = check_stack.at(frame).work;
            Collision_detection_data pair = work.back();
            work.pop_back();
            ++walked_pair_count;
            const Reference& a = pair.first;
            const Reference& b = pair.second;
            if (!a.is_available() || !b.is_available()) continue;
            const Collision_box& ab = a->value.bounds;
            const Collision_box& bb = b->value.bounds;
            if (bb.x + bb.width < ab.x || ab.x + ab.width < bb.x || bb.y + bb.height < ab.y ||
                ab.y + ab.height < bb.y)
                continue;
            bool a_leaf = a->value.shape != nullptr;
            bool b_leaf = b->value.shape != nullptr;
            if (!a_leaf) {
                if (b_leaf || bb.width + bb.height < ab.width + ab.height)
                    push_children(work, a, b, true);
                else
                    push_children(work, a, b, false);
            } else if (!b_leaf) {
                push_children(work, a, b, false);
            } else {
                Shape* s = a->value.shape;
                Shape* t = b->value.shape;
                if (s == t) continue;
                // The smaller shape type first; with equal types b's shape.
                if (t->shape_type <= s->shape_type) std::swap(s, t);
                ++exact_test_count;
                if (collision_leaf_check<Behavior>(s, t) == 1) result = 1;
            }
        }
        check_stack.pop();
        return result;
    }

    // The exact test of two bodies, s of a shape type not greater than t's;
    // a contact is reported to Behavior::on_collision(s, t).
    template <class Behavior>
    static int collision_leaf_check(Shape* s, Shape* t) {
        if (!touches(s, t)) return 0;
        Behavior::on_collision(s, t);
        return 1;
    }

    static bool touches(Shape* s, Shape* t) {
        if (!s->transform_2d_reference.is_available() || !t->transform_2d_reference.is_available()) return false;
        const math::Matrix4x4& ms = matrix_of(s);
        const math::Matrix4x4& mt = matrix_of(t);
        if (s->shape_type == Collision_2d_shape_type::rect && t->shape_type == Collision_2d_shape_type::rect)
            return Collision_detection_rect::obb_collision_test(ms, static_cast<Rect*>(s)->rect, mt,
                                                                static_cast<Rect*>(t)->rect) == 1;
        if (s->shape_type == Collision_2d_shape_type::rect && t->shape_type == Collision_2d_shape_type::circle) {
            Circle* c = static_cast<Circle*>(t);
            return Collision_detection_rect::rect_circle_test(ms, static_cast<Rect*>(s)->rect, mt, c->center,
                                                              c->radius) == 1;
        }
        if (s->shape_type == Collision_2d_shape_type::circle && t->shape_type == Collision_2d_shape_type::circle) {
            Circle* c1 = static_cast<Circle*>(s);
            Circle* c2 = static_cast<Circle*>(t);
            return Collision_detection_circle::circle_circle_test(ms, c1->center, c1->radius, mt, c2->center,
                                                                  c2->radius) == 1;
        }
        return false;
    }

    Tree tree_pool;
    system::Stack<Reference_construct_local_data> construct_stack;
    system::Stack<Collision_detection_local_data> check_stack;
    // Running totals for benchmarks: node pairs taken off the walk's stack
    // and exact tests of two bodies.
    uint64_t walked_pair_count = 0;
    uint64_t exact_test_count = 0;

private:
    static const math::Matrix4x4& matrix_of(Shape* shape) {
        static const math::Matrix4x4 identity;
        if (!shape->transform_2d_reference.is_available()) return identity;
        return shape->transform_2d_reference->value.get_matrix();
    }

    template <class Center>
    static void sort_by_center(Reference_construct_local_data& data, std::vector<uint32_t>& sorted, Center center) {
        uint32_t count = static_cast<uint32_t>(sorted.size());
        for (uint32_t i = 0; i < count; ++i) data.keys[i] = Leaf_key{center(data.bounds[i]), i};
        std::stable_sort(data.keys.begin(), data.keys.end(),
                         [](const Leaf_key& a, const Leaf_key& b) { return a.key > b.key; });
        for (uint32_t i = 0; i < count; ++i) sorted[i] = data.keys[i].leaf;
    }

    Reference new_leaf(Shape** shapes, const Reference_construct_local_data& data, uint32_t at) {
        uint32_t leaf = data.x_sorted[at];
        Reference node = tree_pool.new_item();
        node->value.shape = shapes[leaf];
        node->value.bounds = data.bounds[leaf];
        return node;
    }

    // A half of one leaf joins the parent as that leaf; a larger half gets an
    // inner node and waits on the work stack.
    void add_half(const Reference& parent, Shape** shapes, Reference_construct_local_data& data, uint32_t b,
                  uint32_t e) {
        if (e - b == 1) {
            parent->add_child(new_leaf(shapes, data, b));
            return;
        }
        Reference inner = tree_pool.new_item();
        parent->add_child(inner);
        data.work.push_back(Construct_data{b, e, inner});
    }

    static Collision_box union_of(const Reference_construct_local_data& data, uint32_t b, uint32_t e) {
        const Collision_box& first = data.bounds[data.x_sorted[b]];
        float left = first.x, right = first.x + first.width, bottom = first.y, top = first.y + first.height;
        for (uint32_t i = b + 1; i < e; ++i) {
            const Collision_box& box = data.bounds[data.x_sorted[i]];
            if (box.x < left) left = box.x;
            if (box.x + box.width > right) right = box.x + box.width;
            if (box.y < bottom) bottom = box.y;
            if (box.y + box.height > top) top = box.y + box.height;
        }
        return Collision_box(left, bottom, right - left, top - bottom);
    }

    // The first half along the split axis is [b, m) of `split`; `other` is
    // regrouped stably so that it holds the same leaves in [b, m).
    static void partition(const std::vector<uint32_t>& split, std::vector<uint32_t>& other,
                          Reference_construct_local_data& data, uint32_t b, uint32_t e, uint32_t m) {
        for (uint32_t i = b; i < m; ++i) data.side[split[i]] = 1;
        for (uint32_t i = m; i < e; ++i) data.side[split[i]] = 0;
        uint32_t first = b, second = m;
        for (uint32_t i = b; i < e; ++i) {
            uint32_t leaf = other[i];
            data.scratch[data.side[leaf] == 1 ? first++ : second++] = leaf;
        }
        std::copy(data.scratch.begin() + b, data.scratch.begin() + e, other.begin() + b);
    }

    // Descends into the children of a (first_side) or of b.
    static void push_children(std::vector<Collision_detection_data>& work, const Reference& a, const Reference& b,
                              bool first_side) {
        const Reference& node = first_side ? a : b;
        Reference first = node->first_child;
        if (!first.is_available()) return;
        Reference second = first->next;
        bool has_second = second.index != first.index;
        if (first_side) {
            work.push_back(Collision_detection_data{first, b});
            if (has_second) work.push_back(Collision_detection_data{second, b});
        } else {
            work.push_back(Collision_detection_data{a, first});
            if (has_second) work.push_back(Collision_detection_data{a, second});
        }
    }
};

}  // namespace zlt::collision
