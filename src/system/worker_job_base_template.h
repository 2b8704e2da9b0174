#pragma once
#include <memory>

#include "system/array_pool.h"

namespace zlt::system {

template <class Allocator, class Id>
class Worker_channel_template;
template <class Channel, class Allocator, class Id>
class Worker_thread_template;

// A job of a worker channel: on_execute runs on the worker thread, on_end on
// the thread that polls the channel. The channel never owns a job; its
// creator keeps it alive until on_end has run. Results are ignored.
template <class Allocator = std::allocator<char>, class Id = ID_generator_default>
class Worker_job_base_template {
public:
    using Channel = Worker_channel_template<Allocator, Id>;
    using Worker_thread = Worker_thread_template<Channel, Allocator, Id>;

    virtual ~Worker_job_base_template() {}
    // `thread` runs the job; long jobs leave when its stop_requested is set.
    virtual int on_execute(Worker_thread& thread) {
        (void)thread;
        return 0;
    }
    virtual int on_end() { return 0; }
};

using Worker_job_base = Worker_job_base_template<>;

}  // namespace zlt::system
