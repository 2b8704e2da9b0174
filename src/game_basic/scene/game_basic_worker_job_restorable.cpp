/*
 * Splits a restore into restore_data on the worker and restore_device in on_end, each reached only
 * if the registry, checked under its lock, still counts the target.
 */
#include "game_basic/scene/game_basic_worker_job_restorable.h"

#include <mutex>

#include "renderer/renderer_resources.h"

namespace zlt::game_basic {

int Game_basic_worker_job_restorable::on_execute(Worker_thread& thread) {
    (void)thread;
    if (target == nullptr || registry == nullptr) return 0;
    std::lock_guard<system::Mutex> hold(registry->lock);
    if (registry->resources.count(target) == 0) return 0;
    return target->restore_data();
}

int Game_basic_worker_job_restorable::on_end() {
    int result = 0;
    if (target != nullptr && registry != nullptr) {
        std::lock_guard<system::Mutex> hold(registry->lock);
        if (registry->resources.count(target) != 0) result = target->restore_device();
    }
    // Lowered on every path, so a skipped restore frees the slot too.
    queued = 0;
    return result;
}

}  // namespace zlt::game_basic
