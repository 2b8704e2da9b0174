/*
 * Checks a pooled tree of 2D placements whose world matrices and space indices are computed on
 * demand. A change marks a node and its subtree dirty; a getter then recomputes from the highest
 * dirty ancestor down to the node asked, and clears the flags on that path. The tests therefore
 * first ask for matrices to get clean nodes, then write and mark, and read the flags before the
 * next getter can clear them. Layer and z orders work the other way: they are pushed down to the
 * descendants at once.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <vector>

#include "geometry/transform_2d.h"
#include "geometry/transform_2d_pool.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"

using zlt::geometry::Transform_2d;
using zlt::geometry::Transform_2d_pool;
using zlt::math::Matrix4x4;
using zlt::math::Vector3;
using Reference = Transform_2d_pool::Reference;

namespace {

const float pi = 3.14159265358979f;

class Transform_2d_tree : public ::testing::Test {
protected:
    // The node comes out of the pool dirty and is linked afterwards. The default parent is an
    // unavailable reference, which leaves the node a root.
    Reference make(float x, float y, float angle = 0, Reference parent = Reference()) {
        Transform_2d from;
        from.x = x;
        from.y = y;
        from.angle = angle;
        Reference node = pool.new_item(from);
        if (parent.is_available()) parent->add_child(node);
        return node;
    }
    static Transform_2d& t(const Reference& node) { return node->value; }
    // The zero vector picks out the translation alone. Asking has a side effect that tests rely
    // on: the node and its dirty ancestors become clean.
    static Vector3 origin(const Reference& node) {
        Vector3 out;
        Matrix4x4::transform(t(node).get_matrix(), Vector3(), out);
        return out;
    }
    // What a writer of a field does.
    static void move_to(const Reference& node, float x, float y) {
        t(node).x = x;
        t(node).y = y;
        // Writing a field marks nothing by itself. A node that is already dirty has a dirty
        // subtree by the tree's invariant, so the walk can be skipped.
        if (t(node).matrix_dirty == 0) t(node).change();
    }

    // root { a { a1 { a11 }, a2 }, b }: a subtree under a with b beside it.
    struct Sample_tree {
        Reference root, a, a1, a2, a11, b;
    };
    // Parents are made before their children because make() links to an existing parent. All sit
    // at the origin, as only flags and orders are compared on this tree.
    Sample_tree make_sample_tree() {
        Sample_tree n;
        n.root = make(0, 0);
        n.a = make(0, 0, 0, n.root);
        n.a1 = make(0, 0, 0, n.a);
        n.a2 = make(0, 0, 0, n.a);
        n.a11 = make(0, 0, 0, n.a1);
        n.b = make(0, 0, 0, n.root);
        return n;
    }

    Transform_2d_pool pool;
};

// Runs work on a thread whose stack is far too small for one frame per node
// of a deep tree, so any recursion over the tree crashes the test.
void run_on_small_stack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB shared by 100000 nodes is under 3 bytes a node, so even the smallest frame per node
    // overflows.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The thread gets a pointer to the caller's function object, not a copy, so the join below
    // must come before this function returns.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace

TEST_F(Transform_2d_tree, new_item_copies_placement_and_keys_but_starts_dirty) {
    Reference other = make(1, 1);
    Transform_2d from;
    from.x = 1;
    from.y = 2;
    from.z = 3;
    from.angle = 0.5f;
    from.scale_x = 2;
    from.scale_y = 3;
    from.scale_z = 4;
    from.tree_order = 6;
    from.z_order = 7;
    from.layer_order = 8;
    from.space_index = 9;
    // From here on the template holds values that must not be carried over: a moved matrix, clean
    // flags and links to another node.
    from.matrix.set_translate(100, 100, 100);
    from.matrix_dirty = 0;
    from.space_dirty = 0;
    from.own_node = other;
    from.path_link = other;

    Reference node = pool.new_item(from);
    const Transform_2d& v = node->value;
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 3);
    EXPECT_EQ(v.angle, 0.5f);
    EXPECT_EQ(v.scale_x, 2);
    EXPECT_EQ(v.scale_y, 3);
    EXPECT_EQ(v.scale_z, 4);
    EXPECT_EQ(v.tree_order, 6);
    EXPECT_EQ(v.z_order, 7);
    EXPECT_EQ(v.layer_order, 8);
    EXPECT_EQ(v.space_index, 9);
    EXPECT_EQ(v.matrix_dirty, 1);
    EXPECT_EQ(v.space_dirty, 1);
    EXPECT_EQ(v.own_node.index, node.index);
    EXPECT_EQ(v.own_node.id, node.id);
    EXPECT_FALSE(v.path_link.is_available());
    // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity and not the
    // template's translation by 100.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(v.matrix.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

TEST_F(Transform_2d_tree, root_matrix_follows_a_move) {
    Reference root = make(10, 0);
    // Element 3 is the x translation.
    EXPECT_EQ(t(root).get_matrix().m[3], 10);
    EXPECT_EQ(t(root).matrix_dirty, 0);
    move_to(root, 20, 0);
    EXPECT_EQ(t(root).matrix_dirty, 1);
    EXPECT_EQ(t(root).get_matrix().m[3], 20);
}

TEST_F(Transform_2d_tree, local_matrix_is_translation_rotation_scale) {
    // Unequal scales expose a wrong order: turning before scaling would send (1, 0) to (0, 1),
    // then (0, 5), and end at (3, 9).
    Reference root = make(3, 4, pi / 2);
    t(root).scale_x = 2;
    t(root).scale_y = 5;
    Vector3 out;
    // Scaled to (2, 0), turned to (0, 2), moved to (3, 6).
    Matrix4x4::transform(t(root).get_matrix(), Vector3(1, 0, 0), out);
    EXPECT_NEAR(out.x, 3, 1e-5f);
    EXPECT_NEAR(out.y, 6, 1e-5f);
    // Scaled to (0, 5), turned to (-5, 0), moved to (-2, 4).
    Matrix4x4::transform(t(root).get_matrix(), Vector3(0, 1, 0), out);
    EXPECT_NEAR(out.x, -2, 1e-5f);
    EXPECT_NEAR(out.y, 4, 1e-5f);
}

TEST_F(Transform_2d_tree, child_is_placed_in_its_parents_frame) {
    Reference parent = make(10, 0, pi / 2);
    Reference child = make(5, 0, 0, parent);
    // The parent's quarter turn takes the child's (5, 0) to (0, 5), and its position then adds
    // (10, 0).
    Vector3 at = origin(child);
    EXPECT_NEAR(at.x, 10, 1e-5f);
    EXPECT_NEAR(at.y, 5, 1e-5f);
    // Asking the child brought the parent up to date on the way.
    EXPECT_EQ(t(parent).matrix_dirty, 0);
}

TEST_F(Transform_2d_tree, parent_change_marks_children_and_only_the_asked_one_recomputes) {
    Reference parent = make(10, 0);
    Reference asked = make(5, 0, 0, parent);
    Reference sibling = make(0, 5, 0, parent);
    // Both children must be clean first, or the flags found after the move would prove nothing.
    origin(asked);
    origin(sibling);
    ASSERT_EQ(t(sibling).matrix_dirty, 0);

    move_to(parent, 20, 0);
    EXPECT_EQ(t(asked).matrix_dirty, 1);
    EXPECT_EQ(t(sibling).matrix_dirty, 1);

    EXPECT_NEAR(origin(asked).x, 25, 1e-5f);
    EXPECT_EQ(t(parent).matrix_dirty, 0);
    EXPECT_EQ(t(sibling).matrix_dirty, 1);
    // Read from the field, since get_matrix() would bring it up to date.
    EXPECT_EQ(t(sibling).matrix.m[3], 10);  // still the old placement

    EXPECT_NEAR(origin(sibling).x, 20, 1e-5f);
    EXPECT_NEAR(origin(sibling).y, 5, 1e-5f);
    EXPECT_EQ(t(sibling).matrix_dirty, 0);
}

TEST_F(Transform_2d_tree, get_matrix_recomputes_only_the_path_from_the_highest_dirty_node) {
    Reference root = make(1, 0);
    Reference a = make(2, 0, 0, root);
    Reference a1 = make(3, 0, 0, a);
    Reference a2 = make(4, 0, 0, a);
    Reference b = make(5, 0, 0, root);
    // 1 + 2 + 3 along the path. a2 and b are off it and keep the flag they were created with.
    EXPECT_NEAR(origin(a1).x, 6, 1e-5f);
    EXPECT_EQ(t(root).matrix_dirty, 0);
    EXPECT_EQ(t(a).matrix_dirty, 0);
    EXPECT_EQ(t(a2).matrix_dirty, 1);
    EXPECT_EQ(t(b).matrix_dirty, 1);

    // A clean ancestor ends the climb: moving a leaves root alone.
    move_to(a, 7, 0);
    t(root).matrix.m[3] = 50;  // would show if root were recomputed
    // 50 + 7 + 3 with the planted value; a recomputed root would give 1 + 7 + 3 = 11.
    EXPECT_NEAR(origin(a1).x, 60, 1e-5f);
    EXPECT_EQ(t(root).matrix.m[3], 50);
    EXPECT_EQ(t(a2).matrix_dirty, 1);
}

TEST_F(Transform_2d_tree, change_does_not_walk_into_a_dirty_subtree) {
    Reference root = make(1, 0);
    Reference child = make(1, 0, 0, root);
    Reference grandchild = make(1, 0, 0, child);
    Reference other = make(1, 0, 0, root);
    origin(grandchild);
    origin(other);
    // Against the invariant on purpose: a dirty child over a clean grandchild
    // shows whether marking stops at the child.
    t(child).matrix_dirty = 1;
    t(root).change();
    EXPECT_EQ(t(root).matrix_dirty, 1);
    EXPECT_EQ(t(other).matrix_dirty, 1);
    EXPECT_EQ(t(grandchild).matrix_dirty, 0);
}

TEST_F(Transform_2d_tree, change_marks_the_whole_clean_subtree_but_not_beyond_it) {
    Sample_tree tree = make_sample_tree();
    // Asking the three leaves also cleans root, a and a1 on the way, so all six nodes start clean.
    for (const Reference& n : {tree.a11, tree.a2, tree.b}) origin(n);
    t(tree.a).change();
    for (const Reference& n : {tree.a, tree.a1, tree.a2, tree.a11}) EXPECT_EQ(t(n).matrix_dirty, 1);
    EXPECT_EQ(t(tree.root).matrix_dirty, 0);
    EXPECT_EQ(t(tree.b).matrix_dirty, 0);
}

TEST_F(Transform_2d_tree, template_outside_the_pool_yields_identity) {
    Transform_2d from;
    from.x = 10;
    from.y = -3;
    from.angle = 1;
    from.scale_x = 4;
    const Matrix4x4& m = from.get_matrix();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(from.matrix_dirty, 1);
    // Without a pool node there are no children to walk, so these calls must work on the template
    // alone.
    from.change();
    from.set_layer_order_with_children(4);
    EXPECT_EQ(from.layer_order, 4);
    from.space_index = 2;
    EXPECT_EQ(from.get_space_index(), 2);
}

TEST_F(Transform_2d_tree, space_index_comes_from_the_parent_and_a_root_keeps_its_own) {
    Reference root = make(0, 0);
    t(root).space_index = 3;
    Reference child = make(0, 0, 0, root);
    Reference grandchild = make(0, 0, 0, child);
    // The value is pulled down through child, which caches it and becomes clean.
    EXPECT_EQ(t(grandchild).get_space_index(), 3);
    EXPECT_EQ(t(child).space_dirty, 0);
    EXPECT_EQ(t(child).space_index, 3);
    EXPECT_EQ(t(root).get_space_index(), 3);

    // Moved into another space: the subtree follows once marked.
    t(root).space_index = 5;
    // Needed because the descendants hold a cached 3 and would go on returning it.
    t(root).space_index_change();
    EXPECT_EQ(t(child).space_dirty, 1);
    EXPECT_EQ(t(grandchild).space_dirty, 1);
    EXPECT_EQ(t(root).get_space_index(), 5);
    EXPECT_EQ(t(grandchild).get_space_index(), 5);

    // A child marked on its own takes its parent's value over its own.
    t(child).space_index = 8;
    t(child).space_index_change();
    EXPECT_EQ(t(child).get_space_index(), 5);
}

TEST_F(Transform_2d_tree, space_index_change_on_a_dirty_node_does_nothing) {
    Reference root = make(0, 0);
    Reference child = make(0, 0, 0, root);
    // Cleans child, so a walk from root would show as its flag turning to 1.
    t(child).get_space_index();
    t(root).space_dirty = 1;  // against the invariant: shows no walk below root
    t(root).space_index_change();
    EXPECT_EQ(t(child).space_dirty, 0);
}

TEST_F(Transform_2d_tree, orders_reach_every_descendant_and_nothing_else) {
    Sample_tree tree = make_sample_tree();
    t(tree.a).set_layer_order_with_children(5);
    t(tree.a).set_z_order_with_children(-2);
    for (const Reference& n : {tree.a, tree.a1, tree.a2, tree.a11}) {
        // Read without any getter in between: the setters have already written to each descendant.
        EXPECT_EQ(t(n).layer_order, 5);
        EXPECT_EQ(t(n).z_order, -2);
    }
    for (const Reference& n : {tree.root, tree.b}) {
        EXPECT_EQ(t(n).layer_order, 0);
        EXPECT_EQ(t(n).z_order, 0);
    }
}

TEST_F(Transform_2d_tree, deep_chain_is_handled_without_recursion) {
    const int depth = 100000;
    std::vector<Reference> chain;
    chain.reserve(depth);
    chain.push_back(make(1, 0));
    for (int i = 1; i < depth; ++i) chain.push_back(make(1, 0, 0, chain.back()));

    run_on_small_stack([&] {
        Transform_2d& leaf = t(chain.back());
        // Each node adds 1, so the leaf is at x = 100000. Floats hold whole numbers of this size
        // exactly, which allows an exact comparison.
        EXPECT_EQ(leaf.get_matrix().m[3], static_cast<float>(depth));
        EXPECT_EQ(t(chain.front()).matrix_dirty, 0);

        move_to(chain.front(), 11, 0);
        EXPECT_EQ(leaf.matrix_dirty, 1);
        // 11 from the root plus 99999 from the rest is 100010.
        EXPECT_EQ(leaf.get_matrix().m[3], static_cast<float>(depth + 10));

        // No space_index_change() is needed: no space index has been asked for yet, so the chain
        // is still dirty from its creation.
        t(chain.front()).space_index = 4;
        EXPECT_EQ(leaf.get_space_index(), 4);
        t(chain.front()).set_layer_order_with_children(9);
        t(chain.front()).set_z_order_with_children(3);
        EXPECT_EQ(leaf.layer_order, 9);
        EXPECT_EQ(leaf.z_order, 3);

        // Releasing the root frees the whole chain, and doing so on the small stack covers the
        // release as well. The leaf reference above must not be used after this.
        chain.front().release();
    });
    EXPECT_FALSE(chain.back().is_available());
    EXPECT_TRUE(pool.tree_pool.pool.empty());
}
