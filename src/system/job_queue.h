#pragma once
#include <boost/function.hpp>
#include <cstddef>
#include <deque>

#include "system/mutex.h"

namespace zlt::system {

// Functions queued from any thread, run in order by the owner's step. Each
// runs without the lock, so a function may queue more and other threads may
// queue meanwhile; only one thread steps, and a function never steps.
class Job_queue {
public:
    virtual ~Job_queue();

    // An empty function is refused (Error logged, false): queued, it would
    // throw at every later step.
    bool add_job(const boost::function<void()>& function);
    // Runs and removes functions until the queue is empty, those added meanwhile included.
    void step();
    // A running function is counted until it has returned.
    size_t size();

    std::deque<boost::function<void()>> jobs;
    Mutex lock;
};

}  // namespace zlt::system
