/*
 * Tests a pool that hands out items from fixed-size blocks through References carrying an index,
 * an id and an item pointer. Freed slots are reused last in, first out, under a new id, so an old
 * Reference stays stale even once its slot is in use again. Tests that count policy calls share
 * the static Item::releases, which outlives a single test, so they set it to zero first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "system/array_pool.h"

using zlt::system::Array_pool;

namespace {

struct Item {
    int value = 0;
    static int releases;
};
int Item::releases = 0;

struct Count_release {
    static void on_release(Item& item) {
        ++Item::releases;
        item.value = -1;
    }
};

using Pool = Array_pool<Item, Count_release>;

}  // namespace

TEST(Array_pool, new_pool_hands_out_slots_and_ids_in_order) {
    Pool pool(16);
    Pool::Reference a = pool.new_item();
    Pool::Reference b = pool.new_item();
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(b.index, 1u);
    EXPECT_EQ(b.id, 2u);
    EXPECT_TRUE(a.is_available());
    EXPECT_EQ(a.item, &pool.item_at(0));
    EXPECT_EQ(pool.live_count(), 2u);
}

TEST(Array_pool, most_recently_freed_slot_is_reused_first_with_fresh_ids) {
    Pool pool(16);
    std::vector<Pool::Reference> refs;
    for (int i = 0; i < 6; ++i) refs.push_back(pool.new_item());
    // Slot 3 is freed before slot 5, so 5 comes back first. The six items used ids 1 to 6, so the
    // reused slots get 7 and 8.
    refs[3].release();
    refs[5].release();
    Pool::Reference first = pool.new_item();
    Pool::Reference second = pool.new_item();
    EXPECT_EQ(first.index, 5u);
    EXPECT_EQ(second.index, 3u);
    EXPECT_EQ(first.id, 7u);
    EXPECT_EQ(second.id, 8u);
}

TEST(Array_pool, release_runs_policy_once_and_stales_every_copy) {
    Item::releases = 0;
    Pool pool(16);
    Pool::Reference ref = pool.new_item();
    ref->value = 42;
    Pool::Reference copy = ref;
    ref.release();
    EXPECT_EQ(Item::releases, 1);
    EXPECT_EQ(copy->value, -1);  // the policy saw the live item; storage stays addressable
    EXPECT_FALSE(ref.is_available());
    EXPECT_FALSE(copy.is_available());
    // The copy is stale by now. A second release must not put the slot on the free list twice, or
    // two later owners would share it.
    copy.release();
    EXPECT_EQ(Item::releases, 1);
    EXPECT_EQ(pool.free_count, 1);

    Pool::Reference reused = pool.new_item();
    EXPECT_EQ(reused.index, ref.index);
    EXPECT_EQ(reused->value, 0);  // reset to a fresh item
    EXPECT_FALSE(ref.is_available());
    EXPECT_TRUE(reused.is_available());
}

TEST(Array_pool, empty_reference_is_never_available) {
    Item::releases = 0;
    Pool::Reference none;
    EXPECT_FALSE(none.is_available());
    none.release();
    EXPECT_EQ(Item::releases, 0);
}

TEST(Array_pool, clear_frees_all_keeps_ids_and_reuses_highest_slot) {
    Item::releases = 0;
    Pool pool(16);
    Pool::Reference r0 = pool.new_item();
    Pool::Reference r1 = pool.new_item();
    Pool::Reference r2 = pool.new_item();
    pool.clear();
    EXPECT_FALSE(r0.is_available());
    EXPECT_FALSE(r1.is_available());
    EXPECT_FALSE(r2.is_available());
    EXPECT_EQ(Item::releases, 0);  // clear runs no policy
    EXPECT_TRUE(pool.empty());
    // Ids go on at 4 after the three already given. Restarting at 1 would soon give slot 1 the id
    // 2 again and make r1 look live.
    Pool::Reference next = pool.new_item();
    EXPECT_EQ(next.index, 2u);
    EXPECT_EQ(next.id, 4u);
}

TEST(Array_pool, reserve_allocates_blocks_without_taking_slots) {
    Pool pool(16);
    // 100 slots at 16 a block round up to 7 blocks, or 112 slots. The later request for 16 is
    // already covered and adds none.
    pool.reserve(100);
    EXPECT_EQ(pool.blocks.size(), 7u);
    EXPECT_EQ(pool.slot_count(), 0u);
    Pool::Reference first = pool.new_item();
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(first.id, 1u);
    pool.reserve(16);
    EXPECT_EQ(pool.blocks.size(), 7u);
}

TEST(Array_pool, new_block_leaves_earlier_items_in_place) {
    Pool pool(64);
    std::vector<Pool::Reference> refs;
    for (int i = 0; i < 64; ++i) refs.push_back(pool.new_item());
    EXPECT_EQ(pool.blocks.size(), 1u);
    std::vector<Item*> before;
    for (auto& r : refs) before.push_back(r.item);
    Pool::Reference sixty_fifth = pool.new_item();
    EXPECT_EQ(pool.blocks.size(), 2u);
    EXPECT_EQ(sixty_fifth.index, 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(&pool.item_at(static_cast<uint32_t>(i)), before[static_cast<size_t>(i)]);
        EXPECT_TRUE(refs[static_cast<size_t>(i)].is_available());
    }
}

TEST(Array_pool, id_counter_wraps_past_zero_to_one) {
    // The largest 64-bit value. Handing it out wraps the counter to 0, which the next call skips,
    // returning 1 and leaving 2.
    uint64_t counter = ~0ull;
    EXPECT_EQ(zlt::system::ID_generator_default::next(counter), ~0ull);
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(zlt::system::ID_generator_default::next(counter), 1u);
    EXPECT_EQ(counter, 2u);
}

namespace {
// A record that holds a reference to its own slot, as job records do.
struct Self_record {
    // Self_record is still incomplete here, so Array_pool and its Reference must compile without
    // knowing the item's size.
    Array_pool<Self_record>::Reference self;
    int payload = 0;
};
struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;
}  // namespace

TEST(Array_pool, items_may_hold_references_to_their_own_pool) {
    Array_pool<Self_record> pool(16);
    auto ref = pool.new_item();
    ref->self = ref;
    EXPECT_TRUE(ref->self.is_available());
}

TEST(Array_pool, destruction_destroys_every_item_of_every_block) {
    {
        Array_pool<Counted> pool(16);
        pool.new_item();
        pool.new_item().release();
        pool.reserve(40);
        // Whole blocks are constructed up front: 40 slots round up to three blocks of 16, so 48
        // items are alive, whether in use, released or untouched.
        EXPECT_EQ(Counted::alive, 48);
    }
    EXPECT_EQ(Counted::alive, 0);
}
