/*
 * Forwards both halves of the job to its target; without a target, each half returns 0.
 */
#include "system/worker_job_restorable.h"

namespace zlt::system {

int Worker_job_restorable::on_execute(Worker_thread& thread) {
    (void)thread;
    return target != nullptr ? target->restore_data() : 0;
}

int Worker_job_restorable::on_end() { return target != nullptr ? target->restore_device() : 0; }

}  // namespace zlt::system
