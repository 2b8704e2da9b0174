#include "game_basic/mruby_common/game_basic_mruby_common_sprite_collision.h"

#include <mruby.h>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_shape.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"

namespace zlt::game_basic {

namespace {

using Host = Game_basic_object_mruby;
using Method = Game_basic_mruby_method;

mrb_value set_sprite_collision(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0;
    mrb_value table = mrb_nil_value();
    mrb_get_args(mrb, "nH", &type, &table);
    Game_basic_mruby_common_state* state = Game_basic_mruby_common_state::of(mrb);
    Game_basic_object_mruby_sprite_behavior* behavior =
        state != nullptr ? Game_basic_mruby_common_sprite_utility::live_sprite(*state, self) : nullptr;
    if (behavior == nullptr) return mrb_nil_value();
    Game_basic_mruby_common_sprite_shape::read(&state->host, mrb_symbol_value(type), table)
        .apply(*behavior->sprite_info);
    return self;
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<set_sprite_collision>("ZoltaCommonSprite", "collision", instance, MRB_ARGS_REQ(2), script),
};

}  // namespace

bool Game_basic_mruby_common_sprite_collision::init(Game_basic_mruby_common_state& state) {
    return Method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
