#include "game_basic/mruby_common/game_basic_mruby_common_timer.h"

#include <mruby.h>

#include <cstdint>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
// Blocks for more than `ms` milliseconds of the root scene's tick counter
// while script frames go on; a negative `ms` waits for the stop. Beyond
// 32 bits the time is clamped, not wrapped.
mrb_value wait_time(mrb_state* mrb, mrb_value self) {
    Game_basic_mruby_common_state* state = Game_basic_mruby_common_state::of(mrb);
    if (state == nullptr || state->get_root_scene() == nullptr) return self;
    mrb_int ms = 0;
    mrb_get_args(mrb, "i", &ms);
    Game_basic_root_scene* root_scene = state->get_root_scene();
    const uint32_t start = root_scene->get_ticks();
    const uint32_t limit = ms > static_cast<mrb_int>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
    state->host.wait_frames([root_scene, start, limit, ms] {
        return ms >= 0 && static_cast<uint32_t>(root_scene->get_ticks() - start) > limit;
    });
    return self;
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Kind class_method = Method::Kind::class_method;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<wait_time>("ZoltaCommon", "wait_time", class_method, MRB_ARGS_REQ(1), script),
    Method::row<wait_time>("Object", "wait_time", instance, MRB_ARGS_REQ(1), script),
};

}  // namespace

bool Game_basic_mruby_common_timer::init(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
