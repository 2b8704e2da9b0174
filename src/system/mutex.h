#pragma once
#include <pthread.h>

namespace zlt::system {

// A recursive POSIX mutex. Meets BasicLockable, so std::lock_guard and
// std::unique_lock hold it; every failure of the platform throws
// std::bad_exception.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();
    pthread_mutex_t* native_handle() { return &mutex; }

    // Guards singleton creation and the thread index table.
    static Mutex& get_global_mutex();

private:
    pthread_mutex_t mutex;
};

}  // namespace zlt::system
