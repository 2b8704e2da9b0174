/*
 * Follows jobs through a worker channel: add_job_to_queue hands a job to the worker, on_execute
 * runs there, and on_end runs later inside poll on the thread that calls it. Until that on_end has
 * run, the channel is not idle. The test jobs have gates and flags that hold the worker at a known
 * point, and the tests then call init, fin or poll around it. The channel works with raw pointers
 * to jobs, so a job has to outlive its on_end. The last tests use the same path through Process
 * and Worker_job_restorable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "system/mutex.h"
#include "system/process_template.h"
#include "system/restorable.h"
#include "system/singleton.h"
#include "system/thread_system.h"
#include "system/worker_channel_template.h"
#include "system/worker_job_restorable.h"

using namespace zlt::system;

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Generous bound so a loaded machine never fails a correct channel.
bool wait_until(const std::function<bool()>& condition) {
    // At least ten seconds in all when the condition stays false. It is asked once more after the
    // last sleep, so a change during that sleep still counts.
    for (int i = 0; i < 10000; ++i) {
        if (condition()) return true;
        sleep_ms(1);
    }
    return condition();
}

// Polls from the calling thread, so the on_end calls run on it. It must therefore be called by the
// thread that owns the channel.
bool drain(Worker_channel& channel) {
    return wait_until([&] {
        channel.poll();
        return channel.is_idle();
    });
}

// Written by the worker in on_execute and by the polling thread in on_end, hence the mutex. get
// returns a copy, so the caller can compare it without holding the lock.
struct Event_log {
    void add(const std::string& event) {
        std::lock_guard<Mutex> hold(lock);
        events.push_back(event);
    }
    std::vector<std::string> get() {
        std::lock_guard<Mutex> hold(lock);
        return events;
    }
    Mutex lock;
    std::vector<std::string> events;
};

class Test_job : public Worker_job_base {
public:
    explicit Test_job(std::string name = "", Event_log* log = nullptr) : name(std::move(name)), log(log) {}
    int on_execute(Worker_thread& thread) override {
        if (log != nullptr) log->add("execute " + name);
        // Stored before the gate, so a test can see that the job has started while it is still
        // held. executed is counted after the gate and shows that the work is done.
        worker_index.store(thread.index.load());
        while (!gate_open.load()) sleep_ms(1);
        ++executed;
        return 0;
    }
    int on_end() override {
        if (log != nullptr) log->add("end " + name);
        ++ended;
        // Called inside poll, which lets a test act on the channel from within an on_end.
        if (then) then();
        return 0;
    }
    std::string name;
    Event_log* log;
    // Open by default. A test that wants to hold the worker must close it before queuing the job.
    std::atomic<bool> gate_open{true};
    std::atomic<int> executed{0};
    std::atomic<int32_t> worker_index{-1};
    // A plain integer is enough, since on_end runs on the polling thread, which is also the one
    // that reads it.
    int ended = 0;
    std::function<void()> then;
};

// Runs until its worker is asked to stop.
class Looping_job : public Worker_job_base {
public:
    int on_execute(Worker_thread& thread) override {
        running.store(true);
        while (thread.stop_requested.load() == 0) sleep_ms(1);
        left.store(true);
        return 0;
    }
    int on_end() override {
        ++ended;
        return 0;
    }
    std::atomic<bool> running{false};
    std::atomic<bool> left{false};
    int ended = 0;
};

}  // namespace

TEST(Worker_channel, is_idle_until_on_end_has_run_in_poll) {
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    EXPECT_TRUE(channel.is_idle());
    Test_job job;
    channel.add_job_to_queue(&job);
    EXPECT_FALSE(channel.is_idle());
    ASSERT_TRUE(wait_until([&] { return job.executed.load() == 1; }));
    // executed is counted just before on_execute returns, so the pause lets the worker hand the
    // job back before the single poll below.
    sleep_ms(5);
    EXPECT_FALSE(channel.is_idle());
    EXPECT_EQ(job.ended, 0);
    channel.poll();
    EXPECT_EQ(job.ended, 1);
    EXPECT_TRUE(channel.is_idle());
    EXPECT_EQ(channel.added_count, 1u);
    EXPECT_EQ(channel.completed_count, 1u);
}

TEST(Worker_channel, jobs_execute_and_end_in_queue_order_on_their_threads) {
    Event_log log;
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    Test_job a("A", &log), b("B", &log);
    a.gate_open.store(false);  // both are queued before either runs
    channel.add_job_to_queue(&a);
    channel.add_job_to_queue(&b);
    a.gate_open.store(true);
    ASSERT_TRUE(drain(channel));
    EXPECT_EQ(log.get(), (std::vector<std::string>{"execute A", "execute B", "end A", "end B"}));
    // Index 0 is the main thread, so a value above it shows that the job ran on a worker. Both
    // jobs share that worker.
    EXPECT_GT(a.worker_index.load(), 0);
    EXPECT_EQ(a.worker_index.load(), b.worker_index.load());
}

TEST(Worker_channel, poll_with_nothing_done_runs_nothing) {
    Worker_channel channel;
    channel.poll();  // never started
    ASSERT_TRUE(channel.init(0, 16));
    channel.poll();
    EXPECT_TRUE(channel.is_idle());
    EXPECT_EQ(channel.completed_count, 0u);
}

TEST(Worker_channel, on_end_may_queue_a_job_on_its_own_channel) {
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    Test_job first, second;
    second.gate_open.store(false);  // keeps second from finishing within the same poll
    // Runs while poll is still on the stack, so add_job_to_queue must work from inside it without
    // blocking on anything poll holds.
    first.then = [&] { channel.add_job_to_queue(&second); };
    channel.add_job_to_queue(&first);
    ASSERT_TRUE(wait_until([&] { return first.executed.load() == 1; }));
    channel.poll();
    EXPECT_EQ(first.ended, 1);
    EXPECT_EQ(second.ended, 0);
    EXPECT_FALSE(channel.is_idle());
    second.gate_open.store(true);
    ASSERT_TRUE(drain(channel));
    EXPECT_EQ(second.executed.load(), 1);
    EXPECT_EQ(second.ended, 1);
}

TEST(Worker_channel, fin_when_never_started_and_twice_is_harmless) {
    Worker_channel channel;
    // Nothing has been started, so there is no thread to join and started stays 0.
    channel.fin();
    EXPECT_EQ(channel.started, 0);
    ASSERT_TRUE(channel.init(0, 16));
    EXPECT_EQ(channel.started, 1);
    channel.fin();
    channel.fin();
    EXPECT_EQ(channel.started, 0);
    EXPECT_TRUE(channel.threads.empty());
    EXPECT_TRUE(channel.is_idle());
}

TEST(Worker_channel, fin_returns_after_every_queued_job_has_run) {
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    Test_job jobs[3];
    jobs[0].gate_open.store(false);
    for (Test_job& job : jobs) channel.add_job_to_queue(&job);
    // worker_index leaves -1 once the first job is running, so fin is sure to meet a busy worker
    // with two more jobs queued.
    ASSERT_TRUE(wait_until([&] { return jobs[0].worker_index.load() != -1; }));
    // fin blocks this thread until the worker is done, so the gate has to be opened from another
    // one.
    std::thread opener([&] {
        sleep_ms(20);
        jobs[0].gate_open.store(true);
    });
    channel.fin();  // asks to stop while the first job still runs
    opener.join();
    for (Test_job& job : jobs) {
        EXPECT_EQ(job.executed.load(), 1);
        // fin runs what is queued but calls no on_end; those wait for the poll below, which still
        // works on a stopped channel.
        EXPECT_EQ(job.ended, 0);
    }
    channel.poll();
    for (Test_job& job : jobs) EXPECT_EQ(job.ended, 1);
    EXPECT_TRUE(channel.is_idle());
}

TEST(Worker_channel, fin_runs_jobs_queued_just_before_it_while_the_worker_waits) {
    // The worker is caught in its busy passes or in its 1 ms sleep; either way
    // the jobs queued right before fin must run.
    Worker_channel channel;
    for (int round = 0; round < 300; ++round) {
        ASSERT_TRUE(channel.init(0, 16));
        // Rounds cycle through no pause, 1 ms and 3 ms, so fin meets the worker at different
        // points of its waiting.
        if (round % 3 == 1) sleep_ms(1);
        if (round % 3 == 2) sleep_ms(3);
        // The jobs live for one round only, so poll has to finish them before the round ends and
        // their memory goes.
        Test_job jobs[3];
        for (Test_job& job : jobs) channel.add_job_to_queue(&job);
        channel.fin();
        for (Test_job& job : jobs) ASSERT_EQ(job.executed.load(), 1) << "round " << round;
        channel.poll();
        for (Test_job& job : jobs) ASSERT_EQ(job.ended, 1) << "round " << round;
        ASSERT_TRUE(channel.is_idle());
    }
    // 300 rounds of three jobs. The counts carry on over each fin and init and do not start again
    // at zero.
    EXPECT_EQ(channel.added_count, 900u);
    EXPECT_EQ(channel.completed_count, 900u);
}

TEST(Worker_channel, init_on_a_started_channel_stops_the_old_worker_and_keeps_the_counts) {
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    Looping_job looping;
    channel.add_job_to_queue(&looping);
    ASSERT_TRUE(wait_until([&] { return looping.running.load(); }));
    // The looping job leaves only on a stop request, so this init has to ask the old worker to
    // stop and join it before starting a new one.
    ASSERT_TRUE(channel.init(0, 16));
    EXPECT_TRUE(looping.left.load());  // joined before init returned
    EXPECT_EQ(channel.threads.size(), 1u);
    EXPECT_EQ(channel.added_count, 1u);
    EXPECT_FALSE(channel.is_idle());  // its on_end is still due

    Test_job later;
    channel.add_job_to_queue(&later);
    ASSERT_TRUE(drain(channel));
    // The job ran on the old worker, yet its on_end is run by a poll after the restart, so
    // finished jobs survive init.
    EXPECT_EQ(looping.ended, 1);
    EXPECT_EQ(later.ended, 1);
    EXPECT_EQ(channel.added_count, 2u);
    EXPECT_EQ(channel.completed_count, 2u);
}

TEST(Worker_channel, jobs_added_from_several_threads_each_run_once) {
    const int adders = 4, per_adder = 250;
    std::vector<std::unique_ptr<Test_job>> jobs;
    // Held by pointer because a job contains atomics and cannot be moved, and because the channel
    // needs its address to stay the same.
    for (int i = 0; i < adders * per_adder; ++i) jobs.push_back(std::make_unique<Test_job>());
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 64));
    std::vector<std::thread> threads;
    for (int t = 0; t < adders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < per_adder; ++i) channel.add_job_to_queue(jobs[static_cast<size_t>(t * per_adder + i)].get());
        });
    // The owner completes jobs while the others still add.
    for (int i = 0; i < 20; ++i) {
        channel.poll();
        sleep_ms(1);
    }
    // Joined before draining, since the channel could look idle for a moment between two adds.
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(drain(channel));
    // A lost job would show 0 here and one taken twice would show 2.
    for (auto& job : jobs) {
        EXPECT_EQ(job->executed.load(), 1);
        EXPECT_EQ(job->ended, 1);
    }
    EXPECT_EQ(channel.added_count, static_cast<uint32_t>(adders * per_adder));
    EXPECT_EQ(channel.completed_count, static_cast<uint32_t>(adders * per_adder));
}

TEST(Worker_channel, null_job_is_refused_with_an_error_line) {
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    channel.add_job_to_queue(nullptr);
    // The refused job is not counted; if it were, no on_end could ever balance it and the channel
    // would stay busy.
    EXPECT_TRUE(channel.is_idle());
    EXPECT_EQ(channel.added_count, 0u);
    std::string log = zlt::test::read_file("Log.txt");
    EXPECT_NE(log.find("Error : Worker_channel::add_job_to_queue: null job ignored"), std::string::npos) << log;
}

namespace {

// Copies what the worker thread holds when the job starts, then loops until it is asked to stop.
// The two plain fields are written before running is set, so a test that has seen running can read
// them.
class Process_loop_job : public Process::Worker_job_process {
public:
    int on_execute(Worker_thread& thread) override {
        argument = thread.start_argument;
        flag_at_start = thread.stop_requested.load();
        running.store(true);
        while (thread.stop_requested.load() == 0) sleep_ms(1);
        left.store(true);
        return 0;
    }
    int32_t argument = -1;
    int32_t flag_at_start = -1;
    std::atomic<bool> running{false};
    std::atomic<bool> left{false};
};

}  // namespace

TEST(Process_template, looping_job_ends_on_fin_and_a_new_init_clears_the_stop_flag) {
    Process process;
    ASSERT_TRUE(process.init(16));
    Process_loop_job job;
    job.process = &process;
    process.channel.add_job_to_queue(&job);
    ASSERT_TRUE(wait_until([&] { return job.running.load(); }));
    process.fin();
    EXPECT_TRUE(job.left.load());
    EXPECT_EQ(job.argument, 1);
    EXPECT_EQ(job.flag_at_start, 0);
    // fin has joined the worker, so the job is already handed back and one poll makes the channel
    // idle.
    process.channel.poll();
    EXPECT_TRUE(process.channel.is_idle());

    ASSERT_TRUE(process.init(16));
    Process_loop_job again;
    process.channel.add_job_to_queue(&again);
    ASSERT_TRUE(wait_until([&] { return again.running.load(); }));
    // A stop request left over from the earlier fin would show here and make the loop end at once.
    EXPECT_EQ(again.flag_at_start, 0);
    EXPECT_FALSE(again.left.load());
}  // the destructor stops the second job

namespace {

// Notes which thread runs each half of a restore. data_index is atomic because the test watches it
// while the worker writes it; device_index is written in poll, on the test's own thread.
class Recording_restorable : public Restorable {
public:
    int restore_data() override {
        data_index.store(Singleton<Thread_system>::get_instance()->get_index());
        return 0;
    }
    int restore_device() override {
        device_index = Singleton<Thread_system>::get_instance()->get_index();
        restored = 1;
        return 0;
    }
    std::atomic<int32_t> data_index{-1};
    int32_t device_index = -1;
};

}  // namespace

TEST(Worker_job_restorable, restores_data_on_the_worker_and_the_device_in_poll) {
    Worker_channel channel;
    ASSERT_TRUE(channel.init(0, 16));
    Recording_restorable resource;
    Worker_job_restorable job;
    job.target = &resource;
    channel.add_job_to_queue(&job);
    ASSERT_TRUE(wait_until([&] { return resource.data_index.load() != -1; }));
    EXPECT_EQ(resource.data_index.load(), channel.threads[0]->index.load());
    EXPECT_GT(resource.data_index.load(), 0);
    // Gives the worker time to finish the job, so the device fields below stay unset for lack of a
    // poll and not for lack of time.
    sleep_ms(5);
    EXPECT_EQ(resource.device_index, -1);
    EXPECT_EQ(resource.restored, 0);
    ASSERT_TRUE(drain(channel));
    EXPECT_EQ(resource.device_index, 0);  // the polling (main) thread
    EXPECT_EQ(resource.restored, 1);
}
