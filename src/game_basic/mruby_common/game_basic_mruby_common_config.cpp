/*
 * Defines the setter and getter of the local mode and hangs their object on the game object. The
 * setter writes the flag to the global data and then tells the download object; the getter reads
 * the global data alone, so the stored flag is what scripts see.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_config.h"

#include <mruby.h>

#include <mutex>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/network/game_basic_object_download.h"
#include "game_basic/scene/game_basic_root_scene.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;

// The configuration methods work while the host stops, too.
mrb_value set_local_mode(mrb_state* mrb, mrb_value self) {
    mrb_value flag;
    mrb_get_args(mrb, "o", &flag);
    State* state = State::attached(mrb);
    if (state == nullptr || state->get_root_scene() == nullptr) return self;
    Game_basic_global_data& global = state->get_root_scene()->get_global_data();
    {
        // The lock covers just the write and is released before the download object is looked up
        // and called. If the global data is no object the flag is not stored, but the download
        // object is still told.
        std::lock_guard<system::Mutex> hold(global.mutex);
        if (global.value.isObject()) global.value["local_mode"] = mrb_test(flag) ? true : false;
    }
    auto* download = Support::find<Game_basic_object_download>(*state, "set_local_mode");
    if (download != nullptr) download->set_local_mode(mrb_test(flag) ? 1 : 0);
    return self;
}

mrb_value get_local_mode(mrb_state* mrb, mrb_value) {
    mrb_value ignored;
    mrb_get_args(mrb, "|o", &ignored);
    State* state = State::attached(mrb);
    const Json::Value mode = state != nullptr ? Support::get_global(*state, "local_mode") : Json::Value();
    // A missing member or one of another type, such as the number 1, reads as false.
    return mrb_bool_value(mode.isBool() && mode.asBool());
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<set_local_mode>("ZoltaCommonConfig", "set_local_mode", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_local_mode>("ZoltaCommonConfig", "get_local_mode", instance, MRB_ARGS_OPT(1), script),
};

}  // namespace

bool Game_basic_mruby_common_config::init_start_menu(Game_basic_mruby_common_state& state) {
    // The methods come first; if defining them fails, @config is not set.
    if (!Game_basic_mruby_method::define(state.get_mrb(), methods)) return false;
    Support::set_game_instance(state, "ZoltaCommonConfig", "@config");
    return true;
}

}  // namespace zlt::game_basic
