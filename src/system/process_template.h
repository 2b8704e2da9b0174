#pragma once
#include <memory>

#include "system/array_pool.h"
#include "system/worker_channel_template.h"
#include "system/worker_job_base_template.h"

namespace zlt::system {

// A worker channel for long-running jobs. Its jobs learn that the channel is
// being stopped from the stop_requested flag of the worker they receive in
// on_execute; a new init gives them a fresh worker with the flag clear.
template <class Allocator = std::allocator<char>, class Id = ID_generator_default>
class Process_template {
public:
    using Channel = Worker_channel_template<Allocator, Id>;

    class Worker_job_process : public Worker_job_base_template<Allocator, Id> {
    public:
        // Set by the owner before it queues the job.
        Process_template* process = nullptr;
    };

    virtual ~Process_template() { fin(); }

    // These channels start their worker with argument 1.
    bool init(unsigned reserve_count) { return channel.init(1, reserve_count); }
    void fin() { channel.fin(); }

    Channel channel;
};

using Process = Process_template<>;

}  // namespace zlt::system
