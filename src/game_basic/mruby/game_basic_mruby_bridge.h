#pragma once
#include <mruby.h>
#include <mruby/throw.h>

#include <exception>
#include <string>

#include "game_basic/mruby/game_basic_mruby_error.h"

namespace zlt::game_basic {

// The one place where C++ exceptions become script errors. A script
// method's function is registered through call<F>: an engine exception
// thrown under it is logged at Error and raised as a RuntimeError with the
// error's script text, taken whole; the interpreter's own raises pass
// untouched. Nothing else may let a C++ exception reach the interpreter,
// which would keep a jump buffer of a frame that no longer exists.
class Game_basic_mruby_bridge {
public:
    template <mrb_func_t F>
    static mrb_value call(mrb_state* mrb, mrb_value self) {
        std::string message;
        try {
            return F(mrb, self);
        } catch (mrb_jmpbuf_impl) {
            throw;
        } catch (const Game_basic_mruby_error& error) {
            message = error.message();
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
            message = "unknown engine failure.";
        }
        raise(mrb, Game_basic_mruby_error(message));
    }

    // Logs the error's message at Error and raises RuntimeError with its
    // what() unchanged.
    [[noreturn]] static void raise(mrb_state* mrb, const Game_basic_mruby_error& error);
};

}  // namespace zlt::game_basic
