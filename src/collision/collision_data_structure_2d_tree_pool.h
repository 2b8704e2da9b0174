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
        int32_t side = 0;
        uint32_t x_rank = 0;
        uint32_t y_rank = 0;
    };
    using Tree = system::Tree_pool<Node, system::Tree_pool_behavior>;
    using Reference = typename Tree::Reference;

    struct Construct_data {
        uint32_t begin = 0;
        uint32_t end = 0;
        Reference node;
    };
    struct Reference_construct_local_data {
        std::vector<Reference> x_sorted;
        std::vector<Reference> y_sorted;
        std::vector<Reference> scratch;
        std::vector<Construct_data> work;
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

    static bool x_greater(const Reference& a, const Reference& b) {
        return a->value.bounds.x + 0.5f * a->value.bounds.width > b->value.bounds.x + 0.5f * b->value.bounds.width;
    }
    static bool y_greater(const Reference& a, const Reference& b) {
        return a->value.bounds.y + 0.5f * a->value.bounds.height >
               b->value.bounds.y + 0.5f * b->value.bounds.height;
    }

    Reference construct(Shape** shapes, unsigned count) {
        unsigned frame = construct_stack.push();
        Reference root = tree_pool.new_item();
        if (count == 0) {
            construct_stack.pop();
            return root;
        }
        Reference_construct_local_data& data = construct_stack.at(frame);
        data.x_sorted.resize(count);
        data.y_sorted.resize(count);
        data.scratch.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            Reference leaf = tree_pool.new_item();
            leaf->value.shape = shapes[i];
            leaf->value.bounds = shape_bounds(shapes[i]);
            data.x_sorted[i] = leaf;
            data.y_sorted[i] = leaf;
        }
        std::stable_sort(data.x_sorted.begin(), data.x_sorted.end(), x_greater);
        std::stable_sort(data.y_sorted.begin(), data.y_sorted.end(), y_greater);
        for (unsigned i = 0; i < count; ++i) {
            data.x_sorted[i]->value.x_rank = i;
            data.y_sorted[i]->value.y_rank = i;
        }
        construct_from_array(root, data.x_sorted, data.y_sorted, data.scratch, data.work);
        construct_stack.pop();
        return root;
    }

    void construct_from_array(const Reference& root, std::vector<Reference>& x_sorted, std::vector<Reference>& y_sorted,
                              std::vector<Reference>& scratch, std::vector<Construct_data>& work) {
        work.clear();
        work.push_back(Construct_data{0, static_cast<uint32_t>(x_sorted.size()), root});
        while (!work.empty()) {
            Construct_data range = work.back();
            work.pop_back();
            uint32_t b = range.begin, e = range.end;
            Node& node = range.node->value;
            node.bounds = union_of(x_sorted, b, e);
            if (e - b == 1) {
                range.node->add_child(x_sorted[b]);
                continue;
            }
            uint32_t m = b + (e - b) / 2;
            if (node.bounds.width < node.bounds.height)
                partition(y_sorted, x_sorted, scratch, b, e, m, &Node::y_rank, &Node::x_rank);
            else
                partition(x_sorted, y_sorted, scratch, b, e, m, &Node::x_rank, &Node::y_rank);
            add_half(range.node, x_sorted, b, m, work);
            add_half(range.node, x_sorted, m, e, work);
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

private:
    static const math::Matrix4x4& matrix_of(Shape* shape) {
        static const math::Matrix4x4 identity;
        if (!shape->transform_2d_reference.is_available()) return identity;
        return shape->transform_2d_reference->value.get_matrix();
    }

    static Collision_box union_of(const std::vector<Reference>& leaves, uint32_t b, uint32_t e) {
        const Collision_box& first = leaves[b]->value.bounds;
        float left = first.x, right = first.x + first.width, bottom = first.y, top = first.y + first.height;
        for (uint32_t i = b + 1; i < e; ++i) {
            const Collision_box& box = leaves[i]->value.bounds;
            if (box.x < left) left = box.x;
            if (box.x + box.width > right) right = box.x + box.width;
            if (box.y < bottom) bottom = box.y;
            if (box.y + box.height > top) top = box.y + box.height;
        }
        return Collision_box(left, bottom, right - left, top - bottom);
    }

    // Splits [b, e) at m along the axis whose sorted array is `split`: the
    // leaves ranked before m take [b, m) of both arrays, each array keeping
    // its own order inside each half.
    static void partition(std::vector<Reference>& split, std::vector<Reference>& other,
                          std::vector<Reference>& scratch, uint32_t b, uint32_t e, uint32_t m,
                          uint32_t Node::*split_rank, uint32_t Node::*other_rank) {
        uint32_t k = split[m]->value.*split_rank;
        uint32_t first = b, second = m;
        for (uint32_t i = b; i < e; ++i) {
            Node& leaf = split[i]->value;
            uint32_t place;
            if (leaf.*split_rank < k) {
                place = first++;
                leaf.side = 1;
            } else {
                place = second++;
                leaf.side = 0;
            }
            leaf.*split_rank = place;
            scratch[place] = split[i];
        }
        std::copy(scratch.begin() + b, scratch.begin() + e, split.begin() + b);
        first = b;
        second = m;
        for (uint32_t i = b; i < e; ++i) {
            Node& leaf = other[i]->value;
            uint32_t place = leaf.side == 1 ? first++ : second++;
            leaf.*other_rank = place;
            scratch[place] = other[i];
        }
        std::copy(scratch.begin() + b, scratch.begin() + e, other.begin() + b);
    }

    void add_half(const Reference& parent, const std::vector<Reference>& x_sorted, uint32_t b, uint32_t e,
                  std::vector<Construct_data>& work) {
        if (e - b == 1) {
            parent->add_child(x_sorted[b]);
            return;
        }
        Reference inner = tree_pool.new_item();
        parent->add_child(inner);
        work.push_back(Construct_data{b, e, inner});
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
