/*
 * Tests a queue of functions that any thread may add to and that run, in the order added, on the
 * thread calling step. One step goes on until the queue is empty, including functions added while
 * it runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "system/job_queue.h"

using zlt::system::Job_queue;

TEST(Job_queue, step_runs_in_order_and_runs_what_a_function_adds) {
    Job_queue queue;
    std::vector<std::string> ran;
    queue.add_job([&] {
        ran.push_back("first");
        // Added while "first" is running, so it lands behind "second" but still runs within the
        // same step.
        queue.add_job([&] { ran.push_back("added by first"); });
    });
    queue.add_job([&] { ran.push_back("second"); });
    EXPECT_EQ(queue.size(), 2u);
    queue.step();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "added by first"}));
    EXPECT_EQ(queue.size(), 0u);
    queue.step();  // empty: nothing runs
    EXPECT_EQ(ran.size(), 3u);
}

TEST(Job_queue, functions_from_another_thread_run_on_the_stepping_thread) {
    Job_queue queue;
    std::thread::id ran_on;
    std::thread adder([&] { queue.add_job([&] { ran_on = std::this_thread::get_id(); }); });
    // Joining first guarantees that the function is queued before step looks.
    adder.join();
    queue.step();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Job_queue, empty_function_is_refused_and_later_steps_still_work) {
    Job_queue queue;
    EXPECT_FALSE(queue.add_job(boost::function<void()>()));
    EXPECT_EQ(queue.size(), 0u);
    std::string log = zlt::test::read_file("Log.txt");
    EXPECT_NE(log.find("Error : Job_queue::add_job: empty function refused file:system/job_queue, line:"),
              std::string::npos)
        << log;

    int runs = 0;
    EXPECT_TRUE(queue.add_job([&] { ++runs; }));
    EXPECT_NO_THROW(queue.step());
    // The function was removed when it ran, so this step finds nothing and runs stays at 1.
    EXPECT_NO_THROW(queue.step());
    EXPECT_EQ(runs, 1);
}
