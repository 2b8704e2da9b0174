#include "system/job_queue.h"

#include <mutex>

#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::system {

Job_queue::~Job_queue() {}

bool Job_queue::add_job(const boost::function<void()>& function) {
    if (function.empty()) {
        Logger::log(Log_type::Error,
                    Logger_utility::debug_message("Job_queue::add_job: empty function refused",
                                                  "system/job_queue", __LINE__));
        return false;
    }
    std::lock_guard<Mutex> hold(lock);
    jobs.push_back(function);
    return true;
}

void Job_queue::step() {
    // Each function runs without the lock, so a thread that queues is never
    // held while a function tears its owner down. Its emptied slot stays at
    // the front until it returns: size() still counts it, and push_back
    // leaves that slot where it is.
    for (;;) {
        boost::function<void()> function;
        {
            std::lock_guard<Mutex> hold(lock);
            if (jobs.empty()) return;
            function.swap(jobs.front());
        }
        if (function) function();
        std::lock_guard<Mutex> hold(lock);
        jobs.pop_front();
    }
}

size_t Job_queue::size() {
    std::lock_guard<Mutex> hold(lock);
    return jobs.size();
}

}  // namespace zlt::system
