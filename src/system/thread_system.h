#pragma once
#include <pthread.h>

#include <cstdint>

namespace zlt::system {

// Holds each thread's index in a thread-local key. The thread that creates
// it (the main thread, when it starts the first worker) gets 0.
class Thread_system {
public:
    Thread_system();
    virtual ~Thread_system();
    Thread_system(const Thread_system&) = delete;
    Thread_system& operator=(const Thread_system&) = delete;

    void set_index(int32_t index);
    // The calling thread's index; 0 for a thread that never set one.
    int32_t get_index() const;

    pthread_key_t key;
};

}  // namespace zlt::system
