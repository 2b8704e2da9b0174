#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "collision/collision_2d.h"
#include "collision/collision_2d_shape_type.h"
#include "collision/collision_bounds.h"
#include "collision/collision_box.h"
#include "collision/collision_circle.h"
#include "collision/collision_detection_circle.h"
#include "collision/collision_detection_rect.h"
#include "collision/collision_group_tree.h"
#include "collision/collision_rect.h"
#include "system/stack.h"

namespace zlt::collision {

// The bounds trees of detection, one per group, and the walk of two trees
// (or of one with itself) that tests the overlapping leaf pairs exactly.
// A group's tree is kept from pass to pass and brought up to date there; a
// pass takes the trees it uses and gives them back at its end, so a nested
// pass (from a report) builds its own instead of changing the outer one's.
template <class Owner>
class Collision_data_structure_2d_tree_pool_template {
public:
    using Shape = Collision_2d_template<Owner>;
    using Rect = Collision_rect_template<Owner>;
    using Circle = Collision_circle_template<Owner>;
    using Group_tree = Collision_group_tree_template<Owner>;

    struct Collision_detection_data {
        uint32_t first;
        uint32_t second;
    };
    struct Collision_detection_local_data {
        std::vector<Collision_detection_data> work;
    };

    Collision_data_structure_2d_tree_pool_template() = default;
    virtual ~Collision_data_structure_2d_tree_pool_template() = default;

    static Collision_bounds shape_bounds(Shape* shape) { return Group_tree::shape_bounds(shape); }

    // A pass numbers itself, takes one tree per group (first the trees that
    // were built for the groups, then spare or new ones for the others),
    // brings each to its shapes with Group_tree::construct and gives them
    // back at its end.
    uint64_t begin_pass() { return ++pass_count; }
    // The idle tree last built for the group; with `own_only` false, else a
    // spare or a new one; null when none is found.
    Group_tree* take(int32_t group_id, uint64_t pass, bool own_only) {
        size_t pick = idle.size();
        for (size_t i = 0; i < idle.size(); ++i)
            if (idle[i]->group_id == group_id) {
                pick = i;
                break;
            }
        if (pick == idle.size() && own_only) return nullptr;
        Group_tree* tree;
        if (pick == idle.size() && !idle.empty()) pick = idle.size() - 1;
        if (pick < idle.size()) {
            tree = idle[pick];
            idle[pick] = idle.back();
            idle.pop_back();
        } else {
            trees.push_back(std::make_unique<Group_tree>());
            tree = trees.back().get();
        }
        tree->group_id = group_id;
        tree->pass = pass;
        return tree;
    }
    void release(Group_tree* tree) { idle.push_back(tree); }
    // Frees the idle trees that no pass since `pass` began has used: those of
    // groups that are gone.
    void end_pass(uint64_t pass) {
        for (size_t i = idle.size(); i-- > 0;) {
            if (idle[i]->pass >= pass) continue;
            Group_tree* stale = idle[i];
            idle[i] = idle.back();
            idle.pop_back();
            for (size_t t = 0; t < trees.size(); ++t)
                if (trees[t].get() == stale) {
                    trees[t] = std::move(trees.back());
                    trees.pop_back();
                    break;
                }
        }
    }

    // Trees held, in use or idle.
    size_t tree_count() const { return trees.size(); }
    size_t idle_count() const { return idle.size(); }

    // Walks the pairs of nodes of two trees (or of one tree with itself) whose
    // bounds overlap; every pair of distinct leaves reached is tested exactly.
    // The larger node is opened first, and of its children the second is
    // examined first.
    template <class Behavior>
    int collision_check(const Group_tree& a, const Group_tree& b) {
        if (a.count() == 0 || b.count() == 0) return 0;
        unsigned frame = check_stack.push();
        // Each pair taken gives at most two, so the stack never holds more
        // than one pair per level of both trees, and one.
        std::vector<Collision_detection_data>* work = &check_stack.at(frame).work;
        size_t capacity = a.depth() + b.depth() + 2;
        if (work->size() < capacity) work->resize(capacity);
        Collision_detection_data* stack = work->data();
        size_t top = 0;
        stack[top++] = Collision_detection_data{0, 0};
        int result = 0;
        while (top > 0) {
            Collision_detection_data pair = stack[--top];
            const Collision_bounds& ab = a.walk_bounds(pair.first);
            const Collision_bounds& bb = b.walk_bounds(pair.second);
            if (bb.right < ab.box.x || ab.right < bb.box.x || bb.top < ab.box.y || ab.top < bb.box.y) continue;
            bool a_leaf = a.is_leaf(pair.first);
            bool b_leaf = b.is_leaf(pair.second);
            if (!a_leaf && (b_leaf || bb.box.width + bb.box.height < ab.box.width + ab.box.height)) {
                stack[top++] = Collision_detection_data{a.child(pair.first, 0), pair.second};
                stack[top++] = Collision_detection_data{a.child(pair.first, 1), pair.second};
                continue;
            }
            if (!b_leaf) {
                stack[top++] = Collision_detection_data{pair.first, b.child(pair.second, 0)};
                stack[top++] = Collision_detection_data{pair.first, b.child(pair.second, 1)};
                continue;
            }
            Shape* s = a.shape(pair.first);
            Shape* t = b.shape(pair.second);
            if (s == t) continue;
            // The smaller shape type first; with equal types b's shape.
            if (t->shape_type <= s->shape_type) std::swap(s, t);
            if (collision_leaf_check<Behavior>(s, t) == 1) {
                result = 1;
                // A report may have run a nested pass, which moves the frames.
                work = &check_stack.at(frame).work;
                stack = work->data();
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
        const math::Matrix4x4& ms = Group_tree::matrix_of(s);
        const math::Matrix4x4& mt = Group_tree::matrix_of(t);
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

    system::Stack<Collision_detection_local_data> check_stack;

private:
    std::vector<std::unique_ptr<Group_tree>> trees;
    std::vector<Group_tree*> idle;
    uint64_t pass_count = 0;
};

}  // namespace zlt::collision
