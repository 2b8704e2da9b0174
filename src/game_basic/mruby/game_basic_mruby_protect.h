#pragma once
#include <mruby.h>
#include <mruby/error.h>
#include <mruby/throw.h>

#include <exception>
#include <string>
#include <utility>

#include "game_basic/mruby/game_basic_mruby_script_raise.h"
#include "game_basic/mruby/game_basic_object_mruby.h"

namespace zlt::game_basic {

// Engine code that calls into the interpreter where a raise must not unwind
// it: an event site, a frame step, a job body, main-thread set-up. What the
// call raises is reported once through the host and cleared; a C++
// exception is logged; neither leaves the call. The GC arena is restored.
// A script raise passed on by for_caller inside it is reported the same way.
class Game_basic_mruby_protect {
public:
    // Runs body(); false when it raised or threw.
    template <class F>
    static bool call(Game_basic_object_mruby& host, const char* what, F&& body) {
        mrb_state* mrb = host.get_mrb();
        if (mrb == nullptr) return false;
        const int arena = mrb_gc_arena_save(mrb);
        mrb_bool raised = FALSE;
        std::exception_ptr thrown;
        mrb_value result = protect(mrb, body, &raised, &thrown);
        std::string failure;
        if (thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const Game_basic_mruby_script_raise& passed) {
                result = passed.exception;
                raised = TRUE;
                thrown = nullptr;
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "unknown engine failure";
            }
        }
        if (raised) report(host, result);
        mrb_gc_arena_restore(mrb, arena);
        if (thrown) log_failure(what, failure);
        return !raised && !thrown;
    }

    // Runs body() for a script method where a raise of the script code it
    // calls belongs to the method's caller (an argument's conversion): the
    // raise leaves as Game_basic_mruby_script_raise, through the engine's
    // frames as any C++ exception, and the bridge raises it in the caller.
    // Nothing is reported, nothing stays pending. Engine exceptions of the
    // body go on as they are.
    template <class F>
    static void for_caller(mrb_state* mrb, F&& body) {
        mrb_bool raised = FALSE;
        std::exception_ptr thrown;
        const mrb_value exception = protect(mrb, body, &raised, &thrown);
        if (thrown) std::rethrow_exception(thrown);
        if (raised) throw Game_basic_mruby_script_raise(exception);
    }

    // receiver.method(*argv), protected; nil when it failed (then *failed).
    // Leaves the result in the caller's arena.
    static mrb_value funcall(Game_basic_object_mruby& host, mrb_value receiver, const char* method, mrb_int argc,
                             const mrb_value* argv, bool* failed = nullptr);
    static mrb_value funcall(Game_basic_object_mruby& host, mrb_value receiver, mrb_sym method, mrb_int argc,
                             const mrb_value* argv, bool* failed = nullptr);

private:
    // body() under the interpreter's protection: what it raised is the
    // result (*raised set; kept in the caller's arena); a C++ exception is
    // caught inside, not let across the interpreter's frame, which would keep
    // a jump buffer that is gone, and handed back in *thrown.
    template <class Body>
    static mrb_value protect(mrb_state* mrb, Body& body, mrb_bool* raised, std::exception_ptr* thrown) {
        struct Frame {
            Body* body;
            std::exception_ptr* thrown;
        } frame{&body, thrown};
        return mrb_protect_error(
            mrb,
            [](mrb_state*, void* data) -> mrb_value {
                Frame* frame = static_cast<Frame*>(data);
                try {
                    (*frame->body)();
                } catch (mrb_jmpbuf_impl) {
                    throw;
                } catch (...) {
                    *frame->thrown = std::current_exception();
                }
                return mrb_nil_value();
            },
            &frame, raised);
    }

    // Puts the caught exception back as pending and lets the host report
    // and clear it.
    static void report(Game_basic_object_mruby& host, mrb_value exception);
    static void log_failure(const char* what, const std::string& text);
};

}  // namespace zlt::game_basic
