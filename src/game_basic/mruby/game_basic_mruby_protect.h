#pragma once
#include <mruby.h>
#include <mruby/error.h>
#include <mruby/throw.h>

#include <exception>
#include <string>
#include <utility>

#include "game_basic/mruby/game_basic_object_mruby.h"

namespace zlt::game_basic {

// Engine code that calls into the interpreter where a raise must not unwind
// it: an event site, a frame step, a job body, main-thread set-up. What the
// call raises is reported once through the host and cleared; a C++
// exception is logged; neither leaves the call. The GC arena is restored.
class Game_basic_mruby_protect {
public:
    // Runs body(); false when it raised or threw.
    template <class F>
    static bool call(Game_basic_object_mruby& host, const char* what, F&& body) {
        mrb_state* mrb = host.get_mrb();
        if (mrb == nullptr) return false;
        using Body = typename std::remove_reference<F>::type;
        struct Frame {
            Body* body;
            std::string failure;
            bool threw;
        } frame{&body, std::string(), false};
        const int arena = mrb_gc_arena_save(mrb);
        mrb_bool raised = FALSE;
        mrb_value result = mrb_protect_error(
            mrb,
            [](mrb_state*, void* data) -> mrb_value {
                Frame* frame = static_cast<Frame*>(data);
                try {
                    (*frame->body)();
                } catch (mrb_jmpbuf_impl) {
                    throw;
                } catch (const std::exception& error) {
                    frame->failure = error.what();
                    frame->threw = true;
                } catch (...) {
                    frame->failure = "unknown engine failure";
                    frame->threw = true;
                }
                return mrb_nil_value();
            },
            &frame, &raised);
        if (raised) report(host, result);
        mrb_gc_arena_restore(mrb, arena);
        if (frame.threw) log_failure(what, frame.failure);
        return !raised && !frame.threw;
    }

    // receiver.method(*argv), protected; nil when it failed (then *failed).
    // Leaves the result in the caller's arena.
    static mrb_value funcall(Game_basic_object_mruby& host, mrb_value receiver, const char* method, mrb_int argc,
                             const mrb_value* argv, bool* failed = nullptr);
    static mrb_value funcall(Game_basic_object_mruby& host, mrb_value receiver, mrb_sym method, mrb_int argc,
                             const mrb_value* argv, bool* failed = nullptr);

private:
    // Puts the caught exception back as pending and lets the host report
    // and clear it.
    static void report(Game_basic_object_mruby& host, mrb_value exception);
    static void log_failure(const char* what, const std::string& text);
};

}  // namespace zlt::game_basic
