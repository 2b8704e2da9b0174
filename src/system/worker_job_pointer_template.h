#pragma once
#include <memory>

#include "system/array_pool.h"
#include "system/list_membered.h"
#include "system/worker_job_base_template.h"

namespace zlt::system {

// Pool policy of the channel's records: a released record leaves its list.
struct Release_Worker_job_pointer {
    template <class T>
    static void on_release(T& record) {
        record.node.unlink();
    }
};

// A channel's record of one job in its queue or done list.
template <class Allocator = std::allocator<char>, class Id = ID_generator_default>
class Worker_job_pointer_template {
public:
    using Job = Worker_job_base_template<Allocator, Id>;
    using Pool = Array_pool<Worker_job_pointer_template, Release_Worker_job_pointer,
                            typename std::allocator_traits<Allocator>::template rebind_alloc<Worker_job_pointer_template>,
                            Id>;

    Job* job = nullptr;
    typename List_membered<Worker_job_pointer_template>::Node node{this};
    typename Pool::Reference self_reference;
};

}  // namespace zlt::system
