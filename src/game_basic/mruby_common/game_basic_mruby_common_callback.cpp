/*
 * Lets script code report back to C++ by number: the one method defined here takes the action
 * stored in the host under that id and runs it on the script thread.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_callback.h"

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
mrb_value call_callback(mrb_state* mrb, mrb_value self) {
    mrb_int id = 0;
    mrb_get_args(mrb, "i", &id);
    Game_basic_mruby_common_state* state = Game_basic_mruby_common_state::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    // Out of the table first: the action may register new call-backs.
    Game_basic_object_mruby::Function action;
    // The range is tested before the cast because mrb_int can be wider than int. An id such as 0
    // or 65537, or one with no action to take, runs nothing and raises no error.
    if (id >= 1 && id <= 65536 && state->host.take_int_callback(static_cast<int>(id), action)) action();
    return self;
}

constexpr Method::Kind class_method = Method::Kind::class_method;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<call_callback>("ZoltaCommon", "call_callback", class_method, MRB_ARGS_REQ(1), script),
};

}  // namespace

bool Game_basic_mruby_common_callback::init(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
