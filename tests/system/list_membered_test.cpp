/*
 * Tests a linked list whose nodes live inside the members themselves, and a stable sort over it
 * that takes its key from a policy type. Lists do not own members: destroying either side only
 * unlinks. Most checks turn a list into a string of tags, so one comparison covers both content
 * and order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "system/list_membered.h"
#include "system/list_membered_sort.h"

using zlt::system::List_membered;
using zlt::system::List_membered_sort;

namespace {

struct Member {
    int key = 0;
    int tree = 0, z = 0, layer = 0;
    char tag = '?';
    // Each hook is given its owner's address, so a Member must stay where it was constructed. Two
    // hooks let one member be on two lists at once, while a single hook is on one list at most.
    List_membered<Member>::Node node{this};
    List_membered<Member>::Node other{this};
};

struct By_key {
    static int key(Member& m) { return m.key; }
};
struct By_tree {
    static int key(Member& m) { return m.tree; }
};
struct By_z {
    static int key(Member& m) { return m.z; }
};
struct By_layer {
    static int key(Member& m) { return m.layer; }
};

using List = List_membered<Member>;

std::string tags(List& list) {
    std::string out;
    for (Member& m : list) out += m.tag;
    return out;
}

}  // namespace

TEST(List_membered, push_unlink_and_move) {
    Member a, b, c;
    a.tag = 'a', b.tag = 'b', c.tag = 'c';
    List one, two;
    one.push_back(a.node);
    one.push_back(b.node);
    one.push_front(c.node);
    EXPECT_EQ(tags(one), "cab");
    EXPECT_EQ(one.size(), 3u);
    a.node.unlink();
    a.node.unlink();  // on no list: nothing happens
    EXPECT_EQ(tags(one), "cb");
    two.push_back(b.node);  // moves from one to two
    EXPECT_EQ(tags(one), "c");
    EXPECT_EQ(tags(two), "b");
    // Several hooks: one member on two lists at once.
    two.push_back(c.other);
    EXPECT_EQ(tags(one), "c");
    EXPECT_EQ(tags(two), "bc");
}

TEST(List_membered, destroying_a_list_leaves_members_unlinked) {
    // Declared outside the block so that they outlive the list and their hooks can be inspected
    // afterwards.
    Member a, b;
    {
        List list;
        list.push_back(a.node);
        list.push_back(b.node);
    }
    EXPECT_FALSE(a.node.is_linked());
    EXPECT_FALSE(b.node.is_linked());
    List again;
    again.push_back(a.node);
    EXPECT_EQ(again.size(), 1u);
}

TEST(List_membered, destroying_a_member_unlinks_it) {
    List list;
    Member a;
    {
        Member b;
        list.push_back(a.node);
        list.push_back(b.node);
    }
    EXPECT_EQ(list.size(), 1u);
}

TEST(List_membered_sort, empty_and_single_lists_are_unchanged) {
    List empty;
    List_membered_sort<Member, By_key>::sort(empty);
    EXPECT_TRUE(empty.empty());
    Member a;
    a.tag = 'a';
    List one;
    one.push_back(a.node);
    List_membered_sort<Member, By_key>::sort(one);
    EXPECT_EQ(tags(one), "a");
}

// The keys cover what a sort working on raw bits or bytes could get wrong: negative values, both
// int limits, and values such as 256, 65536 and 16777216 that differ only in higher bytes. Equal
// keys must keep their order: 2, 1, 2, 1 tagged a to d gives "bdac".
TEST(List_membered_sort, signed_keys_sort_ascending_and_stable) {
    struct Case {
        std::vector<int> keys;
        std::string expected;  // tags in sorted order
    };
    const std::vector<Case> cases = {
        {{-1, 0, 1, INT_MIN, INT_MAX}, "dabce"},
        {{5, 5, 5}, "abc"},
        {{2, 1, 2, 1}, "bdac"},
        {{256, 1, 65536, 16777216, -256}, "ebacd"},
        {{-2, INT_MIN, -1, INT_MAX, 0, INT_MIN}, "bfaced"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Member>> members;
        List list;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // Allocated one by one because the vector moves its elements as it grows, and a linked
            // Member must not move.
            members.push_back(std::make_unique<Member>());
            members.back()->key = c.keys[i];
            members.back()->tag = static_cast<char>('a' + i);
            list.push_back(members.back()->node);
        }
        List_membered_sort<Member, By_key>::sort(list);
        EXPECT_EQ(tags(list), c.expected);
        EXPECT_EQ(list.size(), c.keys.size());
    }
}

TEST(List_membered_sort, three_sorts_order_by_layer_then_z_then_tree) {
    // tag: layer, z, tree
    const std::vector<std::tuple<char, int, int, int>> members_table = {
        {'a', 1, 0, 3}, {'b', 0, 2, 0}, {'c', 0, 1, 5}, {'d', 0, 1, 2},
        {'e', 1, 0, 1}, {'f', -1, 9, 9}, {'g', 0, 1, 2},
    };
    std::vector<std::unique_ptr<Member>> members;
    List list;
    for (auto [tag, layer, z, tree] : members_table) {
        members.push_back(std::make_unique<Member>());
        Member& m = *members.back();
        m.tag = tag, m.layer = layer, m.z = z, m.tree = tree;
        list.push_back(m.node);
    }
    // The least important key is sorted first, and each later sort must keep the earlier order
    // among equals. By tree the tags read "bedgacf", by z "eadgcbf", and by layer "fdgcbea".
    // Members d and g tie on all three keys and stay in insertion order.
    List_membered_sort<Member, By_tree>::sort(list);
    List_membered_sort<Member, By_z>::sort(list);
    List_membered_sort<Member, By_layer>::sort(list);
    EXPECT_EQ(tags(list), "fdgcbea");
}
