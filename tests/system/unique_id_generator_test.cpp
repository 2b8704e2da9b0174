/*
 * Checks which id the generator hands out next, after releases, at the top of the integer range
 * and under use from several threads. The tests look into its used set and set its next field
 * directly to reach states that would otherwise take billions of calls.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <thread>
#include <vector>

#include "system/unique_id_generator.h"

using zlt::system::Unique_id_generator;

TEST(Unique_id_generator, search_starts_at_the_last_id_handed_out) {
    Unique_id_generator ids;
    EXPECT_EQ(ids.get_id(), 0);
    EXPECT_EQ(ids.get_id(), 1);
    EXPECT_EQ(ids.get_id(), 2);
    ids.release_id(1);
    ids.release_id(2);
    // The search starts at 2, the last id given, which is free again. Id 1 is free too but lies
    // behind the start, so the next call gives 3.
    EXPECT_EQ(ids.get_id(), 2);
    EXPECT_EQ(ids.get_id(), 3);
    ids.release_id(77);  // not in use: nothing changes
    EXPECT_EQ(ids.used, (std::set<int32_t>{0, 2, 3}));
}

TEST(Unique_id_generator, wraps_from_int_max_to_zero) {
    Unique_id_generator ids;
    ids.next = INT_MAX;
    EXPECT_EQ(ids.get_id(), INT_MAX);
    // Counting on from INT_MAX would overflow a signed integer, so the search goes on at 0.
    EXPECT_EQ(ids.get_id(), 0);
    EXPECT_EQ(ids.get_id(), 1);
}

TEST(Unique_id_generator, ids_taken_and_released_on_several_threads_stay_unique) {
    Unique_id_generator ids;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread touches only its own list, so no lock is
    // needed.
    std::vector<std::vector<int>> held(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ids, &held, t] {
            for (int i = 0; i < 2000; ++i) {
                held[static_cast<size_t>(t)].push_back(ids.get_id());
                // Every second id is given back at once, so each thread keeps 1000 of its 2000 and
                // the total is 4000.
                if (i % 2 == 1) {
                    ids.release_id(held[static_cast<size_t>(t)].back());
                    held[static_cast<size_t>(t)].pop_back();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<int> all;
    size_t total = 0;
    for (auto& h : held) {
        all.insert(h.begin(), h.end());
        total += h.size();
    }
    // The set drops duplicates, so equal sizes mean that no id is held twice.
    EXPECT_EQ(all.size(), total);
    EXPECT_EQ(ids.used.size(), total);
}
