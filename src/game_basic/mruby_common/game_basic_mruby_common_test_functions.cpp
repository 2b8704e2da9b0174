/*
 * Gives scripts two class methods on ZoltaCommonTestFunctions whose results are fixed, one a
 * String and the other nil. init passes the method table to Game_basic_mruby_method::define and
 * returns its result, so a failed definition reaches the caller.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_test_functions.h"

#include <mruby.h>
#include <mruby/string.h>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
// This player has no device-specific test facility.
mrb_value do_android_call_test(mrb_state* mrb, mrb_value) {
    // The values read here do not affect the answer. The parse still matters, since mruby raises
    // when an argument is missing or cannot be taken as an integer.
    mrb_int first = 0;
    mrb_int second = 0;
    mrb_get_args(mrb, "ii", &first, &second);
    return mrb_str_new_lit(mrb, "is not Android.");
}

mrb_value do_enum_file_test(mrb_state*, mrb_value) { return mrb_nil_value(); }

constexpr Method::Kind class_method = Method::Kind::class_method;
constexpr Method::Thread any = Method::Thread::any;

const Method methods[] = {
    Method::row<do_android_call_test>("ZoltaCommonTestFunctions", "do_android_call_test", class_method, MRB_ARGS_REQ(2),
                                      any),
    Method::row<do_enum_file_test>("ZoltaCommonTestFunctions", "do_enum_file_test", class_method, MRB_ARGS_NONE(), any),
};

}  // namespace

bool Game_basic_mruby_common_test_functions::init(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
