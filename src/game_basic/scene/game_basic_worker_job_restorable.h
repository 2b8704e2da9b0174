#pragma once
#include "system/worker_job_restorable.h"

namespace zlt::renderer {
class Renderer_resources;
}

namespace zlt::game_basic {

// A restore job that touches its resource only while the renderer's registry
// still holds it, under the registry's lock: a texture dropped (on any
// thread) while its job waits in the worker's queue is skipped, not called.
// Lock order: the registry's lock before the resource's own.
class Game_basic_worker_job_restorable : public system::Worker_job_restorable {
public:
    int on_execute(Worker_thread& thread) override;
    // Main thread. Lowers queued, whatever became of the resource.
    int on_end() override;

    renderer::Renderer_resources* registry = nullptr;
    // Queued on the worker and its on_end not yet run: the slot must stay.
    int32_t queued = 0;
};

}  // namespace zlt::game_basic
