#pragma once
#include "system/restorable.h"
#include "system/worker_job_base_template.h"

namespace zlt::system {

// Rebuilds one restorable: its data on the worker, its device object in poll.
class Worker_job_restorable : public Worker_job_base {
public:
    int on_execute(Worker_thread& thread) override;
    int on_end() override;

    Restorable* target = nullptr;
};

}  // namespace zlt::system
