/*
 * Runs real threads through Thread and checks the index each one gets, the result it leaves and
 * what repeated or missing start and end calls do. The index tests hold bodies open with
 * Held_thread, because an index goes back to the shared table when its thread ends and the next
 * thread may take it. The remaining tests race two threads for one Singleton instance and check
 * that Cond_value wakes a waiter. The expected indexes count from a table where only the main
 * thread has a slot, so a thread left running would shift them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "support/test_support.h"
#include "system/cond_value.h"
#include "system/mutex.h"
#include "system/singleton.h"
#include "system/thread.h"
#include "system/thread_create_event_group.h"
#include "system/thread_system.h"

using namespace zlt::system;

namespace {

// Runs until released; notes the index the thread-local key gave its body.
class Held_thread : public Thread {
public:
    int on_execute() override {
        key_index = Singleton<Thread_system>::get_instance()->get_index();
        while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    // Waits until the body runs and returns the thread's index.
    int32_t started_index() {
        // Gives up after 10000 sleeps of 1 ms, at least ten seconds, and then returns -1, so a
        // thread that never starts fails the expectation instead of hanging the test.
        for (int i = 0; i < 10000 && index.load() == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return index.load();
    }
    // The flag must be set before end, because end joins the thread and the body loops until it
    // sees the flag.
    void release_and_end() {
        released.store(true);
        end();
    }
    std::atomic<bool> released{false};
    // Starts at -2 and not -1, so a body that never ran can be told from one that read -1 as its
    // index.
    std::atomic<int32_t> key_index{-2};
};

class Seven_thread : public Thread {
public:
    int on_execute() override {
        finished_while_running = finished.load();
        return 7;
    }
    // A plain integer written by the body; the test reads it only after end has joined the thread.
    int32_t finished_while_running = -1;
};

}  // namespace

TEST(Thread, first_thread_gets_index_1_and_the_main_thread_keeps_0) {
    Held_thread a;
    EXPECT_EQ(a.index.load(), -1);
    a.start();
    EXPECT_EQ(a.started_index(), 1);
    // Asked from the test's own thread while a is still running, so the two threads must get
    // different answers from the same call.
    EXPECT_EQ(Singleton<Thread_system>::get_instance()->get_index(), 0);
    a.release_and_end();
    EXPECT_EQ(a.key_index.load(), 1);

    Held_thread b;
    b.start();
    EXPECT_EQ(b.started_index(), 1);  // 1 was given back when a ended
    b.release_and_end();
}

TEST(Thread, new_thread_takes_the_lowest_free_index) {
    Held_thread a, b, c, d;
    a.start();
    ASSERT_EQ(a.started_index(), 1);
    b.start();
    ASSERT_EQ(b.started_index(), 2);
    // Frees index 1 while b still holds 2. The next thread, c, therefore gets 1, and d finds 1 and
    // 2 taken and gets 3.
    a.release_and_end();
    c.start();
    EXPECT_EQ(c.started_index(), 1);
    d.start();
    EXPECT_EQ(d.started_index(), 3);
    b.release_and_end();
    c.release_and_end();
    d.release_and_end();
    // The table is shared by all threads, so it is compared under the global mutex.
    std::lock_guard<Mutex> hold(Mutex::get_global_mutex());
    // Slot 0 stays with the main thread. The three slots used by a to d are marked free with -1,
    // and the table keeps its length of four.
    std::vector<int32_t> expected = {0, -1, -1, -1};
    EXPECT_EQ(Singleton<Thread_create_event_group>::get_instance()->table, expected);
}

TEST(Thread, body_result_and_finished_flag) {
    Seven_thread thread;
    EXPECT_EQ(thread.finished.load(), 1);
    thread.start(5);
    thread.end();
    EXPECT_EQ(thread.result, 7);
    EXPECT_EQ(thread.finished.load(), 1);
    // Read inside the body: finished is 0 while it runs and 1 both before start and after end.
    EXPECT_EQ(thread.finished_while_running, 0);
    EXPECT_EQ(thread.start_argument, 5);
    EXPECT_EQ(thread.start_failed, 0);
}

TEST(Thread, end_without_start_and_end_twice_do_nothing) {
    Seven_thread thread;
    thread.end();
    thread.start();
    thread.end();
    thread.end();
    EXPECT_EQ(thread.result, 7);
    EXPECT_FALSE(zlt::test::file_exists("Log.txt"));
}

TEST(Thread_create_event_group, index_after_clear_is_never_the_main_threads) {
    Thread_create_event_group group;
    group.clear();
    EXPECT_EQ(group.table.capacity(), 0u);
    // An empty table would offer 0 as its lowest free slot, but 0 belongs to the main thread, so
    // the answer has to be 1.
    EXPECT_EQ(group.take_index(), 1);
}

namespace {

struct Slow_made {
    static std::atomic<int> made;
    Slow_made() {
        ++made;
        // Keeps the constructor busy for 20 ms, so the second thread very likely asks for the
        // instance while the first is still building it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};
std::atomic<int> Slow_made::made{0};

}  // namespace

TEST(Singleton, two_racing_threads_get_one_instance_created_once) {
    std::atomic<bool> go{false};
    Slow_made* seen[2] = {nullptr, nullptr};
    std::thread first([&] {
        // Both threads spin here until go is set, which brings their get_instance calls close
        // together.
        while (!go.load()) {}
        seen[0] = Singleton<Slow_made>::get_instance();
    });
    std::thread second([&] {
        while (!go.load()) {}
        seen[1] = Singleton<Slow_made>::get_instance();
    });
    go.store(true);
    first.join();
    second.join();
    // Each thread wrote its own element, and both are joined, so the plain pointers can be read
    // here.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(Slow_made::made.load(), 1);
    EXPECT_EQ(Singleton<Slow_made>::get_instance(), seen[0]);
}

TEST(Cond_value, run_with_nobody_waiting_logs_nothing) {
    Cond_value condition;
    EXPECT_EQ(condition.initialised, 1);
    condition.run();
    condition.run();
    EXPECT_FALSE(zlt::test::file_exists("Log.txt"));
}

TEST(Cond_value, run_wakes_a_waiter) {
    Cond_value condition;
    Mutex mutex;
    bool ready = false;
    std::atomic<bool> woke{false};
    // ready is tested under the mutex and again after each wake, so a spurious wake or a run that
    // came before the wait does no harm.
    std::thread waiter([&] {
        std::lock_guard<Mutex> hold(mutex);
        while (!ready) condition.wait(mutex.native_handle());
        woke.store(true);
    });
    // Gives the waiter time to reach wait. If it is late, it finds ready already true and never
    // waits, so the test passes either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        // This lock can be taken while the waiter sleeps only because wait gives the mutex up for
        // that time.
        std::lock_guard<Mutex> hold(mutex);
        ready = true;
        condition.run();
    }
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(zlt::test::file_exists("Log.txt"));
}
