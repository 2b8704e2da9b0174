/*
 * Checks that Mutex can be locked repeatedly by its owner and is released only by the matching
 * number of unlocks.
 */
#include <gtest/gtest.h>

#include <thread>

#include "system/mutex.h"

using zlt::system::Mutex;

namespace {

// Asks from a second thread, because the owner's own try_lock would succeed on a recursive mutex
// even while it is held.
bool free_for_other_thread(Mutex& mutex) {
    bool taken = false;
    std::thread other([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    });
    other.join();
    return taken;
}

}  // namespace

TEST(Mutex, recursive_lock_twice_unlock_twice_leaves_it_free) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();
    mutex.unlock();
    EXPECT_FALSE(free_for_other_thread(mutex));  // still held once
    mutex.unlock();
    EXPECT_TRUE(free_for_other_thread(mutex));
}

TEST(Mutex, global_mutex_is_one_object) {
    EXPECT_EQ(&Mutex::get_global_mutex(), &Mutex::get_global_mutex());
}
