#pragma once

struct RClass;

namespace zlt::game_basic {

// What the host's frames and its event fibers need of the script API: the
// API's state (Game_basic_mruby_common_state, the one implementation, whose
// getter casts back) gives it. The host owns it for the interpreter's life.
// Script thread, but for the main thread's set-up before the first job.
class Game_basic_mruby_script_api {
public:
    virtual ~Game_basic_mruby_script_api() = default;

    // The per-frame call-backs, at the start of every script frame.
    virtual void run_frame_callbacks() = 0;
    // ZoltaCommonFiber, which steps and starts the event fibers; null until defined.
    virtual RClass* get_fiber_class() const = 0;
    // ZoltaCommonTable[:fiber_mode] = mode, as far as the script left the table writable.
    virtual void store_fiber_mode(int mode) = 0;
};

}  // namespace zlt::game_basic
