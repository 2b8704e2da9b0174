/*
 * Gives scripts the calls that add sprites to a scene, delete them by name or all at once, and
 * attach event blocks to them. init creates the shared Hashes and the sprite context and then
 * registers the methods, which fetch the state again through State::of on each call. Adding ends
 * in Game_basic_mruby_common_sprite_add::add, both ways of deleting end in
 * Behavior::destroy_sprite, and event blocks go into the :event Hash of the per-sprite table. Add
 * and delete_all need the context, so they return nil as long as init has not set it.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_scene_sprite.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/hash.h>

#include <memory>
#include <string>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_add.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"

namespace zlt::game_basic {

namespace {

using Component = Game_basic_mruby_common_scene_sprite;
using Context = Game_basic_mruby_common_sprite_context;
using Behavior = Game_basic_object_mruby_sprite_behavior;
using Utility = Game_basic_mruby_common_sprite_utility;
using Method = Game_basic_mruby_method;
using State = Game_basic_mruby_common_state;

// Destroying only marks: the map is not changed under the walk.
void destroy_all(mrb_state* mrb, const Context& c) {
    for (auto& entry : c.pool->sprites) Behavior::destroy_sprite(mrb, &entry.second);
}

// Copies the name at once, because mruby may unpack a short symbol into a buffer that its next
// name lookup reuses. Taking the length keeps a name with a NUL inside whole.
std::string name_text(mrb_state* mrb, mrb_sym name) {
    mrb_int length = 0;
    const char* text = mrb_sym_name_len(mrb, name, &length);
    return std::string(text, static_cast<size_t>(length));
}

// An unknown kind returns self with nothing made, while a missing state or context returns nil.
mrb_value scene_add(mrb_state* mrb, mrb_value self) {
    mrb_sym kind = 0;
    mrb_value params = mrb_nil_value();
    mrb_get_args(mrb, "nH", &kind, &params);
    State* state = State::of(mrb);
    if (state == nullptr || state->sprite_context == nullptr) return mrb_nil_value();
    const bool image = kind == mrb_intern_lit(mrb, "image");
    // The kind is passed on as a flag in params: :collision adds no_image => true, :text adds
    // text_texture => true, and :image leaves the Hash as the script gave it.
    const char* flag = kind == mrb_intern_lit(mrb, "collision") ? "no_image"
                       : kind == mrb_intern_lit(mrb, "text")    ? "text_texture"
                                                                : nullptr;
    if (!image && flag == nullptr) return self;
    // Writing to a frozen Hash would raise, so a copy takes the flag. An unfrozen Hash is written
    // in place, and the script sees the added key in its own Hash afterwards.
    if (flag != nullptr && mrb_frozen_p(mrb_basic_ptr(params))) params = mrb_hash_dup(mrb, params);
    if (flag != nullptr) mrb_hash_set(mrb, params, mrb_symbol_value(mrb_intern_cstr(mrb, flag)), mrb_true_value());
    return Game_basic_mruby_common_sprite_add::add(*state, self, params);
}

mrb_value scene_delete(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    Behavior::destroy_sprite(mrb, Utility::find_by_name(*state, name_text(mrb, name)));
    return self;
}

mrb_value scene_event(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, event = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "nn&", &name, &event, &block);
    State* state = State::of(mrb);
    Game_basic_object_sprite_info* info = state != nullptr ? Utility::find_by_name(*state, name_text(mrb, name)) : nullptr;
    if (info == nullptr) return mrb_nil_value();
    // The name only finds the sprite; its table entry is kept under the sprite's id. Without an
    // :event Hash there is nothing to store into, and the call returns nil.
    const mrb_value events = Utility::fetch_hash(mrb, Utility::get_table_entry(*state, info->id), "event");
    if (mrb_nil_p(events)) return mrb_nil_value();
    // When the call has no block, nil is what goes to store under this event.
    Utility::store(mrb, events, mrb_symbol_value(event), block);
    return self;
}

mrb_value scene_delete_all(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr || state->sprite_context == nullptr) return mrb_nil_value();
    destroy_all(mrb, *state->sprite_context);
    return self;
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

// Every function stands here twice, for ZoltaCommonScene and with the scene_ prefix for Object, so
// a change to one body changes both calls.
const Method methods[] = {
    Method::row<scene_add>("ZoltaCommonScene", "add", instance, MRB_ARGS_REQ(2), script),
    Method::row<scene_add>("Object", "scene_add", instance, MRB_ARGS_REQ(2), script),
    Method::row<scene_delete>("ZoltaCommonScene", "delete", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_delete>("Object", "scene_delete", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_event>("ZoltaCommonScene", "event", instance, MRB_ARGS_REQ(2) | MRB_ARGS_BLOCK(), script),
    Method::row<scene_event>("Object", "scene_event", instance, MRB_ARGS_REQ(2) | MRB_ARGS_BLOCK(), script),
    Method::row<scene_delete_all>("ZoltaCommonScene", "delete_all", instance, MRB_ARGS_ANY(), script),
    Method::row<scene_delete_all>("Object", "scene_delete_all", instance, MRB_ARGS_ANY(), script),
};

// A new Hash the engine holds; under `key` in ZoltaCommonTable too when a key is given.
RObject* new_held_hash(mrb_state* mrb, RObject* common_table, const char* key) {
    const mrb_value hash = mrb_hash_new(mrb);
    // C++ keeps only a raw pointer to this Hash, which the collector does not see; registering it
    // keeps it from being freed.
    mrb_gc_register(mrb, hash);
    if (key != nullptr)
        mrb_hash_set(mrb, mrb_obj_value(common_table), mrb_symbol_value(mrb_intern_cstr(mrb, key)), hash);
    return mrb_obj_ptr(hash);
}

}  // namespace

bool Component::init(State& state) {
    mrb_state* mrb = state.get_mrb();
    Game_basic_root_scene* root = state.get_root_scene();
    if (mrb == nullptr || state.common_table == nullptr || root == nullptr) return false;
    // Made here, on the main thread: scripts only look it up.
    auto* pool = root->get_default_object<Game_basic_object_sprite_pool>();
    state.sprite_table = new_held_hash(mrb, state.common_table, "sprite_table");
    state.sprite_template_table = new_held_hash(mrb, state.common_table, "sprite_template_table");
    // mrb_class_get raises for an undefined class, so the test comes first and turns that case
    // into a plain false.
    if (!mrb_class_defined(mrb, "ZoltaCommonSprite")) return false;
    // The last Hash gets no key, so it is not entered in ZoltaCommonTable and only the context
    // receives it.
    state.sprite_context = std::make_unique<Context>(&state.host, pool, mrb_class_get(mrb, "ZoltaCommonSprite"),
                                                     new_held_hash(mrb, state.common_table, nullptr));
    return Method::define(mrb, methods);
}

// Does nothing before init has made the context, so a scene change may call it that early.
void Component::delete_all_sprites(State& state) {
    mrb_state* mrb = state.get_mrb();
    if (mrb != nullptr && state.sprite_context) destroy_all(mrb, *state.sprite_context);
}

}  // namespace zlt::game_basic
