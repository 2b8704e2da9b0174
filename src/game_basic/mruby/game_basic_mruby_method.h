#pragma once
#include <mruby.h>

#include <cstddef>

#include "game_basic/mruby/game_basic_mruby_bridge.h"

namespace zlt::game_basic {

// One script method of a class's table. Each binding file keeps one static
// table of rows, all made by row<F>(), and defines it with define(); the
// function goes in through the bridge (Game_basic_mruby_bridge::call).
struct Game_basic_mruby_method {
    enum class Kind { instance, class_method };
    // The thread a method may run on. `script`: the host's script worker
    // only, for a method that touches the script side's engine state or
    // waits for frames; where thread checks are compiled in (debug builds,
    // the sanitizer trees) any other thread ends the process. `any`: a
    // method that touches nothing but the interpreter's values.
    enum class Thread { script, any };

    // "Object", "String" or a class defined under ZoltaCommonObject.
    const char* class_name;
    const char* name;
    mrb_func_t function;
    Kind kind;
    // The MRB_ARGS value given to the interpreter, as mruby's own gems give
    // theirs: MRB_ARGS_REQ, _OPT and _BLOCK for what the method reads (its
    // own mrb_get_args checks those), MRB_ARGS_NONE for one that takes no
    // argument (mruby raises ArgumentError for any before the method runs),
    // MRB_ARGS_ANY for one that reads none and, as it always has, lets a
    // script pass any.
    mrb_aspec arity;
    Thread thread;

    template <mrb_func_t F>
    static constexpr Game_basic_mruby_method row(const char* class_name, const char* name, Kind kind,
                                                 mrb_aspec arity, Thread thread) {
        return {class_name,
                name,
                thread == Thread::script ? &Game_basic_mruby_bridge::call<F, true> : &Game_basic_mruby_bridge::call<F, false>,
                kind,
                arity,
                thread};
    }

    // Defines every entry in order; false (logged) when a class is missing.
    // Main thread, inside protection (defining may raise).
    static bool define(mrb_state* mrb, const Game_basic_mruby_method* table, size_t count);
    template <size_t N>
    static bool define(mrb_state* mrb, const Game_basic_mruby_method (&table)[N]) {
        return define(mrb, table, N);
    }
};

}  // namespace zlt::game_basic
