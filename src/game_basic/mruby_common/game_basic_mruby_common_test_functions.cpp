#include "game_basic/mruby_common/game_basic_mruby_common_test_functions.h"

#include <mruby.h>
#include <mruby/string.h>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

namespace zlt::game_basic {

namespace {

// This player has no device-specific test facility.
mrb_value do_android_call_test(mrb_state* mrb, mrb_value) {
    mrb_int first = 0;
    mrb_int second = 0;
    mrb_get_args(mrb, "ii", &first, &second);
    return mrb_str_new_lit(mrb, "is not Android.");
}

mrb_value do_enum_file_test(mrb_state* mrb, mrb_value) {
    mrb_get_args(mrb, "");
    return mrb_nil_value();
}

const Game_basic_mruby_method methods[] = {
    {"ZoltaCommonTestFunctions", "do_android_call_test", ZLT_MRUBY_METHOD(do_android_call_test),
     Game_basic_mruby_method::Kind::class_method, 2, Game_basic_mruby_method::Thread::script},
    {"ZoltaCommonTestFunctions", "do_enum_file_test", ZLT_MRUBY_METHOD(do_enum_file_test),
     Game_basic_mruby_method::Kind::class_method, 0, Game_basic_mruby_method::Thread::script},
};

}  // namespace

bool Game_basic_mruby_common_test_functions::init(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
