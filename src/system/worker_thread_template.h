#pragma once
#include <chrono>
#include <memory>
#include <thread>

#include "system/array_pool.h"
#include "system/thread.h"
#include "system/worker_job_base_template.h"

namespace zlt::system {

// The worker thread of a channel. It waits by polling the queue (10 passes
// back to back after start and after each run of jobs, then once per
// millisecond) and runs every queued job before it honours stop_requested.
template <class Channel, class Allocator = std::allocator<char>, class Id = ID_generator_default>
class Worker_thread_template : public Thread {
public:
    using Job = Worker_job_base_template<Allocator, Id>;

    explicit Worker_thread_template(Channel* channel = nullptr) : channel(channel) {}

    int on_execute() override {
        int empty_passes = 0;
        for (;;) {
            // The flag is read before the queue: a job queued before the stop
            // was requested is then seen and run, never left behind.
            bool stopping = stop_requested.load() != 0;
            Job* job = channel->take_queued_job();
            if (job == nullptr) {
                if (stopping) return 0;
                ++empty_passes;
            } else {
                while (job != nullptr) {
                    job->on_execute(*this);
                    channel->add_job_to_done(job);
                    job = channel->take_queued_job();
                }
                empty_passes = 1;
            }
            if (empty_passes >= 11) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Channel* channel;
};

}  // namespace zlt::system
