/*
 * Builds small trees from pooled nodes and checks their links, walk order and release. Nodes are
 * named by letters, and the helpers turn the links into strings: ring reads the children of one
 * node, and walk reads a whole subtree in entering or leaving order. A test therefore builds with
 * make and add_child, changes the tree, and compares strings. Record_release adds the order in
 * which nodes are freed, through a global list that one test switches on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/tree_pool.h"

using zlt::system::Tree_pool;

namespace {

// Null except while the release order test points it at its own list, so releases in other tests
// are not recorded.
std::vector<std::string>* g_released = nullptr;

struct Named {
    std::string name;
};

struct Record_release : zlt::system::Tree_pool_behavior {
    // A template because the node type belongs to a Tree_pool that itself takes this struct as a
    // parameter, so it cannot be named here.
    template <class Node>
    static void on_release(Node& node) {
        if (g_released != nullptr) g_released->push_back(node.value.name);
    }
};

using Tree = Tree_pool<Named, Record_release>;
using Ref = Tree::Reference;

Ref make(Tree& tree, const std::string& name) {
    Ref r = tree.new_item();
    r->value.name = name;
    return r;
}

// Siblings form a closed ring with no null at the end, so the loop stops when it is back at
// first_child. The test comes after the step, since the starting child would otherwise match at
// once. A lone child is its own next and is read once; a parent without children gives an empty
// string.
std::string ring(const Ref& parent) {
    std::string out;
    if (!parent->first_child.is_available()) return out;
    Ref c = parent->first_child;
    do {
        out += c->value.name;
        c = c->next;
    } while (c.index != parent->first_child.index);
    return out;
}

// State 0 means a node was entered and state 1 that it was left. The traverser stands on the root
// from the start, so the root's entry is added before the first move; its leaving comes from the
// last move.
std::string walk(const Ref& root, int state_wanted) {
    std::string out;
    Tree::Traverser t(root);
    if (state_wanted == 0) out += t.current->value.name;
    while (!t.is_end()) {
        t.move_next();
        if (t.state == state_wanted) out += t.current->value.name;
    }
    return out;
}

}  // namespace

TEST(Tree_pool, children_form_a_ring_in_insertion_order) {
    Tree tree(16);
    Ref p = make(tree, "P"), a = make(tree, "A"), b = make(tree, "B"), d = make(tree, "D");
    p->add_child(a);
    p->add_child(b);
    p->add_child(d);
    EXPECT_EQ(ring(p), "ABD");
    EXPECT_EQ(p->first_child.index, a.index);
    // Going back from the first child leads to the last, and going forward from the last leads to
    // the first.
    EXPECT_EQ(a->prev.index, d.index);
    EXPECT_EQ(d->next.index, a.index);
    EXPECT_EQ(b->parent.index, p.index);

    // Taking B out of A, B, D leaves A, D, and appending it gives A, D, B. Without the removal B
    // would be linked twice.
    p->add_child(b);  // re-adding moves it to the end
    EXPECT_EQ(ring(p), "ADB");

    a->remove();
    EXPECT_EQ(ring(p), "DB");
    // A was the first child, so first_child has to move on to its next sibling, D.
    EXPECT_EQ(p->first_child.index, d.index);
    EXPECT_FALSE(a->parent.is_available());
    // A detached node is a ring of one, pointing at itself both ways.
    EXPECT_EQ(a->next.index, a.index);
    EXPECT_EQ(a->prev.index, a.index);
}

TEST(Tree_pool, removing_the_only_child_empties_first_child) {
    Tree tree(16);
    Ref p = make(tree, "P"), a = make(tree, "A");
    p->add_child(a);
    a->remove();
    EXPECT_FALSE(p->first_child.is_available());
    EXPECT_EQ(ring(p), "");
}

TEST(Tree_pool, add_child_moves_a_subtree_between_parents) {
    Tree tree(16);
    Ref p = make(tree, "P"), q = make(tree, "Q"), a = make(tree, "A"), a1 = make(tree, "1");
    p->add_child(a);
    a->add_child(a1);
    // No remove is needed first: add_child takes A out of P's ring, and A keeps its own child.
    q->add_child(a);
    EXPECT_EQ(ring(p), "");
    EXPECT_EQ(ring(q), "A");
    EXPECT_EQ(ring(a), "1");
    EXPECT_EQ(walk(q, 0), "QA1");
}

TEST(Tree_pool, traverser_over_a_lone_root_ends_after_one_step) {
    Tree tree(16);
    Ref r = make(tree, "R");
    Tree::Traverser t(r);
    EXPECT_FALSE(t.is_end());
    // With no child to enter, the only move leaves the root, so current stays on it and the walk
    // is over.
    t.move_next();
    EXPECT_TRUE(t.is_end());
    EXPECT_EQ(t.current.index, r.index);
}

TEST(Tree_pool, traverser_gives_pre_and_post_order) {
    Tree tree(16);
    Ref r = make(tree, "R"), a = make(tree, "A"), a1 = make(tree, "a"), b = make(tree, "B");
    r->add_child(a);
    a->add_child(a1);
    r->add_child(b);
    // The moves are: enter A, enter a, leave a, leave A, enter B, leave B, leave R. Picking the
    // entries gives RAaB with the root in front, and picking the leavings gives aABR.
    EXPECT_EQ(walk(r, 0), "RAaB");
    EXPECT_EQ(walk(r, 1), "aABR");
    // A walk of an inner subtree stays inside it.
    EXPECT_EQ(walk(a, 0), "Aa");
    EXPECT_EQ(walk(a, 1), "aA");
}

TEST(Tree_pool, releasing_a_root_frees_its_subtree_children_first) {
    std::vector<std::string> released;
    g_released = &released;
    Tree tree(16);
    Ref r = make(tree, "R"), a = make(tree, "A"), a1 = make(tree, "a"), b = make(tree, "B");
    Ref keep = make(tree, "K");
    r->add_child(a);
    a->add_child(a1);
    r->add_child(b);
    r.release();
    g_released = nullptr;
    // Children go before their parent and siblings in ring order, so this is the leaving order of
    // a walk.
    EXPECT_EQ(released, (std::vector<std::string>{"a", "A", "B", "R"}));
    for (const Ref& x : {r, a, a1, b}) EXPECT_FALSE(x.is_available());
    EXPECT_TRUE(keep.is_available());
    EXPECT_EQ(tree.pool.live_count(), 1u);

    Ref fresh = tree.new_item();  // takes a freed slot, old references stay stale
    EXPECT_TRUE(fresh.is_available());
    // A reused slot can have the same index as an old reference, so the index alone cannot decide
    // whether a reference is still valid.
    for (const Ref& x : {r, a, a1, b}) EXPECT_FALSE(x.is_available());
}

TEST(Tree_pool, releasing_a_child_detaches_it_from_its_parent) {
    Tree tree(16);
    Ref p = make(tree, "P"), a = make(tree, "A"), b = make(tree, "B"), b1 = make(tree, "b");
    p->add_child(a);
    p->add_child(b);
    b->add_child(b1);
    a.release();
    EXPECT_EQ(ring(p), "B");
    // B's child b goes with it, which leaves P as the only live node.
    b.release();
    EXPECT_EQ(ring(p), "");
    EXPECT_FALSE(b1.is_available());
    EXPECT_EQ(tree.pool.live_count(), 1u);
}

TEST(Tree_pool, deep_and_wide_trees_walk_and_release_without_recursion) {
    // The tree grows to 201001 nodes, far above the 64 given here, so the pool also has to grow
    // while references are held.
    Tree tree(64);
    Ref root = make(tree, "r");
    Ref tip = root;
    // One stack frame per level would be likely to overflow the stack at this depth, in the walk
    // as well as in the release.
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) {
        Ref c = tree.new_item();
        tip->add_child(c);
        tip = c;
    }
    for (int i = 0; i < 1000; ++i) root->add_child(tree.new_item());
    Tree::Traverser t(root);
    // Starts at 1 because the root is entered without a move.
    int entered = 1;
    while (!t.is_end()) {
        t.move_next();
        if (t.state == 0) ++entered;
    }
    EXPECT_EQ(entered, depth + 1000 + 1);
    root.release();
    EXPECT_TRUE(tree.pool.empty());
}
