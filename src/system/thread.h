#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zlt::system {

// A POSIX thread whose body is on_execute. Built not running (index -1,
// finished 1); start runs the body on a new thread, end joins it. Destroy
// only after end.
class Thread {
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // When the platform refuses the thread, start_failed is set, an Error is
    // logged and the body never runs; end then has nothing to join.
    virtual void start(int argument);
    virtual void start();
    virtual void end();
    virtual int on_execute();

    // The entry of every thread: takes an index, runs the body, gives the index back.
    static void* thread_static_func(void* thread);

    std::atomic<int32_t> index{-1};
    pthread_t handle{};
    std::atomic<int32_t> stop_requested{0};
    int32_t start_argument = 0;
    std::atomic<int32_t> finished{1};
    // The body's result; valid after end.
    int32_t result = 0;
    int32_t start_failed = 0;
    // The stack of the thread start creates; 0 takes the platform's default.
    size_t stack_bytes = 0;
    // A thread was created and not yet joined.
    bool joinable = false;
};

}  // namespace zlt::system
