#pragma once
#include <mruby.h>
#include <mruby/throw.h>

#include <exception>
#include <string>

#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_memory_error.h"
#include "game_basic/mruby/game_basic_mruby_script_raise.h"

namespace zlt::game_basic {

// The one place where C++ exceptions become script errors. A script
// method's function is registered through call<F>: an engine exception
// thrown under it is logged at Error and raised as a RuntimeError with the
// error's script text, taken whole (a memory error as NoMemoryError); the
// interpreter's own raises pass untouched, and a script raise the engine
// passed on (Game_basic_mruby_script_raise) is raised again as it was.
// Nothing else may let a C++ exception reach the interpreter, which would
// keep a jump buffer of a frame that no longer exists.
//
// Where thread checks are compiled in, a method registered for the script
// thread (`script_thread`) first asserts that it runs on its host's script
// worker.
class Game_basic_mruby_bridge {
public:
#if defined(ZLT_THREAD_CHECKS) || !defined(NDEBUG)
    static constexpr bool thread_checks = true;
#else
    static constexpr bool thread_checks = false;
#endif

    template <mrb_func_t F, bool script_thread>
    static mrb_value call(mrb_state* mrb, mrb_value self) {
        if constexpr (script_thread && thread_checks) check_script_thread(mrb);
        std::string message;
        bool memory = false;
        mrb_value passed = mrb_nil_value();
        try {
            return F(mrb, self);
        } catch (mrb_jmpbuf_impl) {
            throw;
        } catch (const Game_basic_mruby_script_raise& raised) {
            passed = raised.exception;
        } catch (const Game_basic_mruby_memory_error& error) {
            message = error.message();
            memory = true;
        } catch (const Game_basic_mruby_error& error) {
            message = error.message();
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
            message = "unknown engine failure.";
        }
        if (!mrb_nil_p(passed)) mrb_exc_raise(mrb, passed);
        if (memory) raise(mrb, Game_basic_mruby_memory_error(message));
        raise(mrb, Game_basic_mruby_error(message));
    }

    // Logs the error's message at Error and raises RuntimeError with its
    // what() unchanged.
    [[noreturn]] static void raise(mrb_state* mrb, const Game_basic_mruby_error& error);
    // The same as NoMemoryError.
    [[noreturn]] static void raise(mrb_state* mrb, const Game_basic_mruby_memory_error& error);
    // Unless the calling thread is the script worker of the interpreter's
    // host: logs at Fatal and on stderr which method ran where, and aborts.
    static void check_script_thread(mrb_state* mrb);
};

}  // namespace zlt::game_basic
