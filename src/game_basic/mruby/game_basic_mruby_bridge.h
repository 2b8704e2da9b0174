#pragma once
#include <mruby.h>
#include <mruby/throw.h>

#include <exception>
#include <string>

namespace zlt::game_basic {

// The one place where C++ exceptions become script errors. A script
// method's function is registered through call<F>: an engine exception
// thrown under it is logged at Error and raised as a RuntimeError
// "<text> (zolta)"; the interpreter's own raises pass untouched. Nothing
// else may let a C++ exception reach the interpreter, which would keep a
// jump buffer of a frame that no longer exists.
class Game_basic_mruby_bridge {
public:
    template <mrb_func_t F>
    static mrb_value call(mrb_state* mrb, mrb_value self) {
        std::string failure;
        try {
            return F(mrb, self);
        } catch (mrb_jmpbuf_impl) {
            throw;
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown engine failure";
        }
        raise(mrb, failure);
    }

    // Logs `text` at Error and raises RuntimeError "<text> (zolta)".
    [[noreturn]] static void raise(mrb_state* mrb, const std::string& text);
};

}  // namespace zlt::game_basic
