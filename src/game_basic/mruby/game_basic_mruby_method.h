#pragma once
#include <mruby.h>

#include <cstddef>

#include "game_basic/mruby/game_basic_mruby_bridge.h"

namespace zlt::game_basic {

// One script method of a component's table. Each component keeps one
// static table and defines it with define(); functions go in through
// Game_basic_mruby_bridge::call<F> (ZLT_MRUBY_METHOD).
struct Game_basic_mruby_method {
    enum class Kind { instance, class_method };
    // Where the method's engine work runs: on the script thread that calls
    // it, or queued for the main thread.
    enum class Thread { script, main };

    // "Object", "String" or a class defined under ZoltaCommonObject.
    const char* class_name;
    const char* name;
    mrb_func_t function;
    Kind kind;
    // Documentation only: every method accepts any count and reads its own.
    int argument_count;
    Thread thread;

    // Defines every entry in order; false (logged) when a class is missing.
    // Main thread, inside protection (defining may raise).
    static bool define(mrb_state* mrb, const Game_basic_mruby_method* table, size_t count);
    template <size_t N>
    static bool define(mrb_state* mrb, const Game_basic_mruby_method (&table)[N]) {
        return define(mrb, table, N);
    }
};

}  // namespace zlt::game_basic

#define ZLT_MRUBY_METHOD(function) (&::zlt::game_basic::Game_basic_mruby_bridge::call<function>)
