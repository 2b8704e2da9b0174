#pragma once
#include <cstdint>
#include <memory>

#include "math/math_operator.h"
#include "math/matrix4x4.h"
#include "system/tree_pool.h"

namespace zlt::geometry {

// One node of a tree of 2D transforms. The world matrix and the space index are
// cached and recomputed lazily; a dirty node always has a dirty subtree, which
// lets marking stop at dirty nodes and recomputation stop at clean ones.
template <class T, class Operator = math::Math_operator<T>, class Allocator = std::allocator<T>>
class Transform_2d_template {
public:
    struct Behavior : system::Tree_pool_behavior {};
    using Tree_pool = system::Tree_pool<
        Transform_2d_template, Behavior,
        typename std::allocator_traits<Allocator>::template rebind_alloc<Transform_2d_template>>;
    using Reference = typename Tree_pool::Reference;
    using Matrix4x4 = math::Matrix4x4_template<T, Operator>;

    T x = T(0), y = T(0), z = T(0);
    T angle = T(0);
    T scale_x = T(1), scale_y = T(1), scale_z = T(1);
    Reference own_node;   // empty in a template transform outside the pool
    Reference path_link;  // scratch: the way back down while recomputing
    Matrix4x4 matrix;
    int32_t matrix_dirty = 1;
    int32_t space_dirty = 1;
    int32_t tree_order = 0;
    int32_t z_order = 0;
    int32_t layer_order = 0;
    int32_t space_index = 0;

    // Callers test matrix_dirty first and call this only on a clean node.
    void change() { mark_dirty<&Transform_2d_template::matrix_dirty>(); }

    const Matrix4x4& get_matrix() {
        if (matrix_dirty == 0) return matrix;
        matrix.set_identity();
        if (!own_node.is_available()) return matrix;
        Reference node = climb(own_node, [](Transform_2d_template& t) { return t.matrix_dirty != 0; });
        const Matrix4x4 identity;
        for (;;) {
            auto& n = *node;
            Transform_2d_template& t = n.value;
            t.compute_matrix(n.parent.is_available() ? n.parent->value.matrix : identity);
            t.matrix_dirty = 0;
            if (!t.path_link.is_available()) break;
            node = t.path_link;
        }
        return matrix;
    }

    void space_index_change() {
        if (space_dirty == 0) mark_dirty<&Transform_2d_template::space_dirty>();
    }

    int get_space_index() {
        if (space_dirty == 0 || !own_node.is_available()) return space_index;
        Reference node = climb(own_node, [](Transform_2d_template& t) { return t.space_dirty != 0; });
        for (;;) {
            auto& n = *node;
            Transform_2d_template& t = n.value;
            if (n.parent.is_available()) t.space_index = n.parent->value.space_index;
            t.space_dirty = 0;
            if (!t.path_link.is_available()) break;
            node = t.path_link;
        }
        return space_index;
    }

    void set_z_order_with_children(int order) { set_with_children<&Transform_2d_template::z_order>(order); }
    void set_layer_order_with_children(int order) { set_with_children<&Transform_2d_template::layer_order>(order); }

private:
    // A dirty node's subtree is dirty already, so the walk prunes there.
    template <int32_t Transform_2d_template::*Flag>
    void mark_dirty() {
        if (own_node.is_available()) walk(own_node, [](Transform_2d_template& t) {
            if (t.*Flag != 0) return false;
            t.*Flag = 1;
            return true;
        });
        this->*Flag = 1;
    }

    template <int32_t Transform_2d_template::*Field>
    void set_with_children(int value) {
        if (!own_node.is_available()) {
            this->*Field = value;
            return;
        }
        walk(own_node, [value](Transform_2d_template& t) {
            t.*Field = value;
            return true;
        });
    }

    // Pre-order walk of root's subtree; a visit returning false prunes the
    // node's subtree by turning upwards at it.
    template <class Visit>
    static void walk(const Reference& root, Visit visit) {
        typename Tree_pool::Traverser walker(root);
        while (!walker.is_end()) {
            if (walker.state == 0 && !visit(walker.current->value)) {
                walker.state = 1;
                continue;
            }
            walker.move_next();
        }
    }

    // Climbs while the parent is dirty, leaving in each parent's path_link the
    // node it was reached from; returns the highest dirty node of the path.
    template <class Dirty>
    static Reference climb(const Reference& start, Dirty dirty) {
        Reference node = start;
        node->value.path_link = Reference();
        for (;;) {
            Reference parent = node->parent;
            if (!parent.is_available() || !dirty(parent->value)) return node;
            parent->value.path_link = node;
            node = parent;
        }
    }

    // matrix = base * T(x, y, z) * Rz(angle) * S(scale)
    void compute_matrix(const Matrix4x4& base) {
        Matrix4x4 step, product;
        step.set_translate(x, y, z);
        Matrix4x4::mult(base, step, product);
        step.set_rotate_z(angle);
        Matrix4x4::mult(product, step, product);
        step.set_scale(scale_x, scale_y, scale_z);
        Matrix4x4::mult(product, step, matrix);
    }
};

using Transform_2d = Transform_2d_template<float>;

}  // namespace zlt::geometry
