// The platform refusing a thread, made real by standing in front of
// pthread_create for this program only.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "support/test_support.h"
#include "system/thread.h"
#include "system/worker_channel_template.h"

namespace {
// Set only around the call under test, so threads created at other times get the real function.
std::atomic<bool> refuse_threads{false};
}

// A definition in the executable comes first in dynamic symbol lookup, so a call that the tested
// code makes to pthread_create lands here.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attribute, void* (*body)(void*),
                              void* argument) noexcept {
    // pthread_create reports failure through its return value and not through errno, so the code
    // is returned directly.
    if (refuse_threads.load()) return EAGAIN;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT searches the objects loaded after this one; a plain lookup by name could find this
    // function again and recurse forever. The static is looked up once, on the first call let
    // through.
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attribute, body, argument);
}

using namespace zlt::system;

namespace {

class Counting_thread : public Thread {
public:
    int on_execute() override {
        ++runs;
        return 3;
    }
    std::atomic<int> runs{0};
};

class Counting_job : public Worker_job_base {
public:
    int on_execute(Worker_thread&) override {
        ++executed;
        return 0;
    }
    int on_end() override {
        ++ended;
        return 0;
    }
    std::atomic<int> executed{0};
    int ended = 0;
};

}  // namespace

TEST(Thread_start_failure, is_logged_and_end_joins_nothing) {
    Counting_thread thread;
    refuse_threads.store(true);
    thread.start();
    refuse_threads.store(false);
    EXPECT_EQ(thread.start_failed, 1);
    // The same value a thread has before its first start, so a refused start does not look like a
    // running body.
    EXPECT_EQ(thread.finished.load(), 1);
    thread.end();  // would join a thread that does not exist
    EXPECT_EQ(thread.runs.load(), 0);
    std::string log = zlt::test::read_file("Log.txt");
    EXPECT_NE(log.find("Error : pthread_create ret = " + std::to_string(EAGAIN) + " file:system/thread, line:"),
              std::string::npos)
        << log;

    thread.start();  // a later start that succeeds clears the mark
    thread.end();
    EXPECT_EQ(thread.start_failed, 0);
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.result, 3);
}

TEST(Thread_start_failure, channel_init_reports_false_and_stays_stopped) {
    Worker_channel channel;
    refuse_threads.store(true);
    bool ok = channel.init(0, 16);
    refuse_threads.store(false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(channel.started, 0);
    EXPECT_TRUE(channel.threads.empty());
    channel.fin();

    // The same channel is used again, which shows that the refused init left nothing behind that
    // blocks a later one.
    ASSERT_TRUE(channel.init(0, 16));
    Counting_job job;
    channel.add_job_to_queue(&job);
    channel.fin();
    // fin has joined the worker, so the job is already executed and one poll is enough to run its
    // on_end.
    channel.poll();
    EXPECT_EQ(job.executed.load(), 1);
    EXPECT_EQ(job.ended, 1);
    EXPECT_TRUE(channel.is_idle());
}
