#pragma once
#include <pthread.h>

#include <cstdint>

namespace zlt::system {

// A POSIX condition variable. Creation failures throw std::bad_exception;
// signal and wait failures are only logged (Info), a failed wait returns as
// if woken.
class Cond_value {
public:
    Cond_value();
    virtual ~Cond_value();
    Cond_value(const Cond_value&) = delete;
    Cond_value& operator=(const Cond_value&) = delete;

    // Wakes one waiter; nobody waiting is not an error.
    void run();
    // The caller holds `mutex`; it is released while waiting and held again on return.
    void wait(pthread_mutex_t* mutex);

    int32_t initialised = 0;
    pthread_cond_t condition;
};

}  // namespace zlt::system
