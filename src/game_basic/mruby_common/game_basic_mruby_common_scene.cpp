#include "game_basic/mruby_common/game_basic_mruby_common_scene.h"

#include <mruby.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/mruby/game_basic_mruby_event_fiber.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_held.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"
#include "game_basic/mruby_common/game_basic_mruby_common_scene_sprite.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"
#include "renderer/texture_pool.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Held = std::shared_ptr<Game_basic_mruby_common_held>;
using Host = Game_basic_object_mruby;
using Method = Game_basic_mruby_method;
using Scene = Game_basic_mruby_common_scene;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using system::Log_type;
using system::Logger;

// One waiting on_init block of a scene: holds the scene object and the block.
struct Scene_wait {
    std::string load_key;
    std::string init_key;
    Held held;
};

mrb_value key(mrb_state* mrb, const char* name) { return mrb_symbol_value(mrb_intern_cstr(mrb, name)); }

mrb_value events_of(mrb_state* mrb, mrb_value scene) { return mrb_iv_get(mrb, scene, mrb_intern_lit(mrb, "@event")); }

// The scene's name when `scene` is one that `scene` made: an @event Hash and
// a Symbol @name. Otherwise an Error line and false.
bool scene_name(mrb_state* mrb, mrb_value scene, std::string& name) {
    mrb_value symbol = mrb_iv_get(mrb, scene, mrb_intern_lit(mrb, "@name"));
    if (mrb_hash_p(events_of(mrb, scene)) && mrb_symbol_p(symbol)) {
        name = Support::symbol_name(mrb, mrb_symbol(symbol));
        return true;
    }
    Logger::log(Log_type::Error, "scene loading/on_init: the receiver is no scene (it needs an @event Hash and a "
                                 "Symbol @name); nothing is registered.");
    return false;
}

// Once the on-call fiber has ended: what the block added outside a loading block is loaded.
void queue_scene_load(Host* host) {
    host->add_callback([host] {
        if (State* state = State::of(host)) Game_basic_mruby_common_loader::load(*state);
    });
}

void run_scene_loading_block(Host* host, const std::string& load_key, const Held& held) {
    State* state = State::of(host);
    if (state == nullptr) return;
    mrb_state* mrb = host->get_mrb();
    const bool last =
        Support::run_loading_block(*state, held->at(2), held->at(1), events_of(mrb, held->at(0)), load_key, 0);
    held->release();
    if (last) Game_basic_mruby_common_loader::load(*state);
}

void start_scene_on_init(Host* host, const Scene_wait& wait) {
    if (State::of(host) == nullptr) return;
    Game_basic_mruby_event_fiber::start(*host, wait.held->at(1), nullptr, 0, &Host::do_nothing);
    wait.held->release();
}

// At the start of every script frame until the scene's loading block has
// run and no game on_init block is outstanding.
void scene_on_init_check(Host* host, const Scene_wait& wait) {
    State* state = State::of(host);
    if (state == nullptr) return;
    mrb_state* mrb = host->get_mrb();
    mrb_value events = events_of(mrb, wait.held->at(0));
    const bool loaded = !mrb_hash_p(events) || !mrb_test(mrb_hash_get(mrb, events, Support::string(mrb, wait.load_key)));
    if (!loaded || state->on_init_count != 0) return;
    state->frame_callbacks.erase(wait.init_key);
    state->waiting_checks.erase(wait.init_key);
    host->add_callback([host, wait] { start_scene_on_init(host, wait); });
}

// ---- methods ----

mrb_value define_scene(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym name = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "n&", &name, &block);
    mrb_value scene = mrb_obj_new(mrb, state->scene_class, 0, nullptr);
    mrb_iv_set(mrb, scene, mrb_intern_lit(mrb, "@event"), mrb_hash_new(mrb));
    mrb_iv_set(mrb, scene, mrb_intern_lit(mrb, "@name"), mrb_symbol_value(name));
    mrb_value entry = mrb_hash_new(mrb);
    mrb_hash_set(mrb, entry, key(mrb, "name"), mrb_symbol_value(name));
    mrb_hash_set(mrb, entry, key(mrb, "on_call"), block);
    mrb_hash_set(mrb, entry, key(mrb, "scene"), scene);
    mrb_hash_set(mrb, mrb_obj_value(state->scene_table), mrb_symbol_value(name), entry);
    return self;
}

mrb_value scene_change(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    const std::string text = Game_basic_object_data::shown(Support::symbol_name(mrb, name));
    mrb_value entry = mrb_hash_get(mrb, mrb_obj_value(state->scene_table), mrb_symbol_value(name));
    if (!mrb_hash_p(entry)) {
        Logger::log(Log_type::Error, "scene not found. " + text);
        return mrb_nil_value();
    }
    mrb_value on_call = mrb_hash_get(mrb, entry, key(mrb, "on_call"));
    if (mrb_nil_p(on_call)) return mrb_nil_value();
    mrb_value scene = mrb_hash_get(mrb, entry, key(mrb, "scene"));
    Host* host = &state->host;
    Game_basic_mruby_common_scene_sprite::delete_all_sprites(*state);
    Support::table_set(*state, "current_scene", scene);
    Logger::log(Log_type::Info, "scene_change " + text);
    Game_basic_mruby_event_fiber::start(*host, on_call, &scene, 1, [host] { queue_scene_load(host); });
    Logger::log(Log_type::Info, "scene_change end");
    return self;
}

// What a scene's loading and on_init read: the block (ArgumentError when
// none) and the receiver's name; false when the host stops or the receiver
// is no scene.
struct Scene_call {
    State* state = nullptr;
    mrb_value block = mrb_nil_value();
    std::string name;
};

bool read_scene_call(mrb_state* mrb, mrb_value self, Scene_call& call) {
    call.state = State::of(mrb);
    if (call.state == nullptr) return false;
    mrb_get_args(mrb, "&!", &call.block);
    return scene_name(mrb, self, call.name);
}

mrb_value scene_on_load(mrb_state* mrb, mrb_value self) {
    Scene_call call;
    if (!read_scene_call(mrb, self, call)) return mrb_nil_value();
    const std::string load_key = Support::project_key(mrb) + " " + call.name + " on_load";
    mrb_hash_set(mrb, events_of(mrb, self), Support::string(mrb, load_key), call.block);
    Host* host = &call.state->host;
    const Held held =
        Game_basic_mruby_common_held::make(mrb, {self, Support::game_variable(*call.state, "@loader"), call.block});
    host->add_callback([host, load_key, held] { run_scene_loading_block(host, load_key, held); });
    return self;
}

mrb_value scene_on_init(mrb_state* mrb, mrb_value self) {
    Scene_call call;
    if (!read_scene_call(mrb, self, call)) return mrb_nil_value();
    const std::string scene = Support::project_key(mrb) + " " + call.name;
    Scene_wait wait{scene + " on_load", scene + " on_init", Game_basic_mruby_common_held::make(mrb, {self, call.block})};
    mrb_iv_set(mrb, self, mrb_intern_lit(mrb, "@init_func"), call.block);
    // A check of the same scene that still waits is replaced: its block never runs.
    Held& slot = call.state->waiting_checks[wait.init_key];
    if (slot) slot->release();
    slot = wait.held;
    Host* host = &call.state->host;
    call.state->frame_callbacks[wait.init_key] = [host, wait] { scene_on_init_check(host, wait); };
    return self;
}

// Nil for a name no texture has; 0 until the texture's image has been read.
mrb_value texture_size(mrb_state* mrb, bool width) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    renderer::Texture_pool* pool = state->get_root_scene()->get_texture_pool();
    renderer::Texture_pool::Texture_pointer texture =
        pool != nullptr ? pool->get_texture(Support::symbol_name(mrb, name)) : renderer::Texture_pool::Texture_pointer();
    if (!texture) return mrb_nil_value();
    return mrb_int_value(mrb, width ? texture->get_original_width() : texture->get_original_height());
}

mrb_value get_texture_width(mrb_state* mrb, mrb_value) { return texture_size(mrb, true); }

mrb_value get_texture_height(mrb_state* mrb, mrb_value) { return texture_size(mrb, false); }

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<define_scene>("ZoltaCommonScene", "scene", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<define_scene>("Object", "scene", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<scene_change>("ZoltaCommonScene", "change", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_change>("Object", "scene_change", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_on_load>("ZoltaCommonScene", "loading", instance, MRB_ARGS_BLOCK(), script),
    Method::row<scene_on_init>("ZoltaCommonScene", "on_init", instance, MRB_ARGS_BLOCK(), script),
    Method::row<get_texture_width>("ZoltaCommonScene", "get_texture_width", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_texture_height>("ZoltaCommonScene", "get_texture_height", instance, MRB_ARGS_REQ(1), script),
};

}  // namespace

bool Game_basic_mruby_common_scene::init(State& state) {
    mrb_state* mrb = state.get_mrb();
    auto executor = std::make_unique<State::Executor>();
    if (executor->init(mrb) != 1) return false;
    state.command_list_executor = std::move(executor);
    mrb_value table = mrb_hash_new(mrb);
    state.scene_table = Support::keep_for_life(mrb, table);
    Support::table_set(state, "scene_table", table);
    Support::table_set(state, "current_scene", mrb_nil_value());
    return Method::define(mrb, methods);
}

}  // namespace zlt::game_basic
