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
    for (;;) {
        std::lock_guard<Mutex> hold(lock);
        if (jobs.empty()) return;
        // Running in place: a push_back by the function keeps this element where it is.
        jobs.front()();
        jobs.pop_front();
    }
}

size_t Job_queue::size() {
    std::lock_guard<Mutex> hold(lock);
    return jobs.size();
}

}  // namespace zlt::system
