/*
 * Implements scenes for scripts: defining and changing them, their loading and on_init blocks, and
 * access to sprites, texture sizes and text input from a scene or from top level. A scene is a
 * Ruby object with an @event Hash and a @name, registered by name in the scene table. Changing to
 * it removes the old sprites, runs its block in a fiber and then triggers a load. Loading blocks
 * run later as host callbacks, and an on_init block waits behind a per-frame check until loading
 * is done. The sprite methods find their target by name through the shared state.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_scene.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/mruby/game_basic_mruby_event_fiber.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_held.h"
#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_add.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_mruby_common_text_input.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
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
using Behavior = Game_basic_object_mruby_sprite_behavior;
using Info = Game_basic_object_sprite_info;
using Utility = Game_basic_mruby_common_sprite_utility;
using system::Log_type;
using system::Logger;

// One waiting on_init block of a scene: holds the scene object and the block.
struct Scene_wait {
    // Key of the loading block in the scene's @event Hash; a true value under it means that the
    // block has still to run.
    std::string load_key;
    // Key of this wait in both frame_callbacks and waiting_checks, so a scene has at most one
    // on_init waiting.
    std::string init_key;
    // Slot 0 is the scene and slot 1 the block. Copies of a Scene_wait share this one holder, so a
    // release through one of them counts for all.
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
    // The state is looked up again inside the callback because the host may have begun to stop
    // before it runs.
    host->add_callback([host] {
        if (State* state = State::of(host)) Game_basic_mruby_common_loader::load(*state);
    });
}

// The holder's slots are 0 for the scene, 1 for the loader and 2 for the block, in the order
// scene_on_load filled them.
void run_scene_loading_block(Host* host, const std::string& load_key, const Held& held) {
    State* state = State::of(host);
    if (state == nullptr) return;
    mrb_state* mrb = host->get_mrb();
    const bool last =
        Support::run_loading_block(*state, held->at(2), held->at(1), events_of(mrb, held->at(0)), load_key, 0);
    // Released only after the block has run, since the holder is what keeps the scene, loader and
    // block alive until then.
    held->release();
    // A call that does not report itself as the last leaves its materials to a later load, so
    // several loading blocks can share one.
    if (last) Game_basic_mruby_common_loader::load(*state);
}

void start_scene_on_init(Host* host, const Scene_wait& wait) {
    if (State::of(host) == nullptr) return;
    // The block gets no arguments, and nothing further is done when its fiber ends.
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
    // A scene without a loading block has no such key; the lookup gives nil and the scene counts
    // as loaded, so on_init works without loading.
    const bool loaded = !mrb_hash_p(events) || !mrb_test(mrb_hash_get(mrb, events, Support::string(mrb, wait.load_key)));
    // Until both conditions hold, the check stays registered and is made again on the next frame.
    if (!loaded || state->on_init_count != 0) return;
    state->frame_callbacks.erase(wait.init_key);
    state->waiting_checks.erase(wait.init_key);
    host->add_callback([host, wait] { start_scene_on_init(host, wait); });
}

// ---- methods ----

mrb_value define_scene(mrb_state* mrb, mrb_value self) {
    // Registers a scene under a name without running its block; that is left to scene_change.
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym name = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "n&", &name, &block);
    mrb_value scene = mrb_obj_new(mrb, state->scene_class, 0, nullptr);
    // These two variables are what scene_name tests to recognise a scene, so loading and on_init
    // depend on both.
    mrb_iv_set(mrb, scene, mrb_intern_lit(mrb, "@event"), mrb_hash_new(mrb));
    mrb_iv_set(mrb, scene, mrb_intern_lit(mrb, "@name"), mrb_symbol_value(name));
    mrb_value entry = mrb_hash_new(mrb);
    mrb_hash_set(mrb, entry, key(mrb, "name"), mrb_symbol_value(name));
    mrb_hash_set(mrb, entry, key(mrb, "on_call"), block);
    mrb_hash_set(mrb, entry, key(mrb, "scene"), scene);
    // Defining the same name again replaces the entry, with a fresh scene object and the new
    // block. The table also keeps the scene and its block from being collected.
    mrb_hash_set(mrb, mrb_obj_value(state->scene_table), mrb_symbol_value(name), entry);
    return self;
}

// Switches to a registered scene. An unknown name or a scene without a block gives nil and leaves
// the current scene and its sprites alone.
mrb_value scene_change(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    // This form of the name is for the log lines only; the table is searched with the symbol
    // itself.
    const std::string text = Game_basic_object_data::shown(Support::symbol_name(mrb, name));
    mrb_value entry = mrb_hash_get(mrb, mrb_obj_value(state->scene_table), mrb_symbol_value(name));
    if (!mrb_hash_p(entry)) {
        Logger::log(Log_type::Error, "scene not found. " + text);
        return mrb_nil_value();
    }
    mrb_value on_call = mrb_hash_get(mrb, entry, key(mrb, "on_call"));
    // A scene defined without a block stored nil here. Returning now, before the sprites are
    // deleted, keeps the old scene intact.
    if (mrb_nil_p(on_call)) return mrb_nil_value();
    mrb_value scene = mrb_hash_get(mrb, entry, key(mrb, "scene"));
    Host* host = &state->host;
    // The old sprites go first, as the new scene's block may add its own. The current scene is
    // also set before the block starts, so code in the block already finds the new one.
    Game_basic_mruby_common_sprite::delete_all_sprites(*state);
    Support::table_set(*state, "current_scene", scene);
    Logger::log(Log_type::Info, "scene_change " + text);
    // The block receives the scene object as its one argument. The load is queued from the end
    // callback so that it covers everything the block added.
    Game_basic_mruby_event_fiber::start(*host, on_call, &scene, 1, [host] { queue_scene_load(host); });
    Logger::log(Log_type::Info, "scene_change end");
    return self;
}

// What a scene's loading and on_init read: the block (ArgumentError when
// none) and the receiver's name; false when the host stops or the receiver
// is no scene.
struct Scene_call {
    // Null when the host is stopping; the callers use the state only after read_scene_call has
    // returned true.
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

// Registers a loading block and queues it as a host callback; the block does not run inside this
// call.
mrb_value scene_on_load(mrb_state* mrb, mrb_value self) {
    Scene_call call;
    if (!read_scene_call(mrb, self, call)) return mrb_nil_value();
    // For a scene named :title the key is the project key followed by " title on_load". The
    // project key keeps equal scene names of different projects apart.
    const std::string load_key = Support::project_key(mrb) + " " + call.name + " on_load";
    // The entry marks the loading as outstanding: scene_on_init_check holds the on_init block back
    // while it finds a true value here.
    mrb_hash_set(mrb, events_of(mrb, self), Support::string(mrb, load_key), call.block);
    Host* host = &call.state->host;
    // The order of these values matters, because run_scene_loading_block reads them back by
    // position.
    const Held held =
        Game_basic_mruby_common_held::make(mrb, {self, Support::game_variable(*call.state, "@loader"), call.block});
    host->add_callback([host, load_key, held] { run_scene_loading_block(host, load_key, held); });
    return self;
}

// Registers a block to run once the scene's loading is over. The block is not tried at once, even
// if nothing is being loaded; the frame check decides.
mrb_value scene_on_init(mrb_state* mrb, mrb_value self) {
    Scene_call call;
    if (!read_scene_call(mrb, self, call)) return mrb_nil_value();
    const std::string scene = Support::project_key(mrb) + " " + call.name;
    // The first key must be spelled exactly as in scene_on_load, otherwise the check would find no
    // entry and take the scene as loaded.
    Scene_wait wait{scene + " on_load", scene + " on_init", Game_basic_mruby_common_held::make(mrb, {self, call.block})};
    mrb_iv_set(mrb, self, mrb_intern_lit(mrb, "@init_func"), call.block);
    // A check of the same scene that still waits is replaced: its block never runs.
    Held& slot = call.state->waiting_checks[wait.init_key];
    // A new key gives an empty pointer, hence the test. Releasing the old holder lets go of the
    // replaced block and its scene.
    if (slot) slot->release();
    slot = wait.held;
    Host* host = &call.state->host;
    // Assigning under the same key also replaces the earlier check, so only the newest block is
    // waited for.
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
    // Without a texture pool the pointer stays empty, and the script gets nil just as for an
    // unknown name.
    renderer::Texture_pool::Texture_pointer texture =
        pool != nullptr ? pool->get_texture(Support::symbol_name(mrb, name)) : renderer::Texture_pool::Texture_pointer();
    if (!texture) return mrb_nil_value();
    return mrb_int_value(mrb, width ? texture->get_original_width() : texture->get_original_height());
}

mrb_value get_texture_width(mrb_state* mrb, mrb_value) { return texture_size(mrb, true); }

mrb_value get_texture_height(mrb_state* mrb, mrb_value) { return texture_size(mrb, false); }

// ---- sprites ----

mrb_value scene_add(mrb_state* mrb, mrb_value self) {
    // Arguments are read before the state is checked, so a wrong type raises an error even while
    // the host is stopping.
    mrb_sym kind = 0;
    mrb_value params = mrb_nil_value();
    mrb_get_args(mrb, "nH", &kind, &params);
    State* state = State::of(mrb);
    if (state == nullptr || state->sprite_context == nullptr) return mrb_nil_value();
    const bool image = kind == mrb_intern_lit(mrb, "image");
    // A collision or text sprite is an ordinary add with one extra flag in its parameters:
    // :collision sets no_image and :text sets text_texture. An image needs no flag.
    const char* flag = kind == mrb_intern_lit(mrb, "collision") ? "no_image"
                       : kind == mrb_intern_lit(mrb, "text")    ? "text_texture"
                                                                : nullptr;
    // Any other kind adds nothing and gives back the receiver, not nil.
    if (!image && flag == nullptr) return self;
    // Setting a key on a frozen Hash would raise an error, so the flag goes into a copy. A Hash
    // that is not frozen is changed in place and carries the flag afterwards.
    if (flag != nullptr && mrb_frozen_p(mrb_basic_ptr(params))) params = mrb_hash_dup(mrb, params);
    if (flag != nullptr) mrb_hash_set(mrb, params, mrb_symbol_value(mrb_intern_cstr(mrb, flag)), mrb_true_value());
    return Game_basic_mruby_common_sprite_add::add(*state, self, params);
}

mrb_value scene_delete(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    // The receiver is returned whether or not a sprite of that name was found.
    Behavior::destroy_sprite(mrb, Utility::find_by_name(*state, Support::symbol_name(mrb, name)));
    return self;
}

// Sets the block for one event of a named sprite. A later call for the same event replaces the
// block, and a call without a block stores nil.
mrb_value scene_event(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, event = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "nn&", &name, &event, &block);
    State* state = State::of(mrb);
    Game_basic_object_sprite_info* info = state != nullptr ? Utility::find_by_name(*state, Support::symbol_name(mrb, name)) : nullptr;
    if (info == nullptr) return mrb_nil_value();
    const mrb_value events = Utility::fetch_hash(mrb, Utility::get_table_entry(*state, info->id), "event");
    if (mrb_nil_p(events)) return mrb_nil_value();
    Utility::store(mrb, events, mrb_symbol_value(event), block);
    return self;
}

mrb_value scene_delete_all(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr || state->sprite_context == nullptr) return mrb_nil_value();
    Game_basic_mruby_common_sprite::delete_all_sprites(*state);
    return self;
}

// ---- sprites by name ----

bool receiver_destroyed(mrb_state* mrb, const mrb_value& self) {
    // A receiver that never set @destroyed reads nil here and counts as not destroyed, which lets
    // plain objects call the scene-level methods.
    return mrb_test(mrb_iv_get(mrb, self, mrb_intern_lit(mrb, "@destroyed")));
}

// The per-sprite table of a named sprite; nil (after `message` + name +
// "sprite.", when one is given) when there is none.
mrb_value named_entry(State& state, mrb_sym name, const char* message) {
    const std::string text = Support::symbol_name(state.get_mrb(), name);
    Info* info = Utility::find_by_name(state, text);
    // A record without a table entry is treated like a missing sprite, so both end in nil and the
    // same message.
    const mrb_value entry = info != nullptr ? Utility::get_table_entry(state, info->id) : mrb_nil_value();
    // The pieces are joined without a space: for :hero, set_sprite_data reports "set_sprite_data,
    // cannot find herosprite."
    if (mrb_nil_p(entry) && message != nullptr) Utility::report(state.host, message + text + "sprite.");
    return entry;
}

// A scene-level method's state: null (the method gives nil) while the host
// stops or when its receiver's @destroyed is set.
State* scene_receiver(mrb_state* mrb, const mrb_value& self) {
    State* state = State::of(mrb);
    return state != nullptr && !receiver_destroyed(mrb, self) ? state : nullptr;
}

// The record named `name`; null after the message scene-level placement reports.
Info* find_placed(State& state, mrb_sym name) {
    const std::string text = Support::symbol_name(state.get_mrb(), name);
    Info* info = Utility::find_by_name(state, text);
    // Setting and reading a position share this text, so the message alone does not tell which of
    // them was called.
    if (info == nullptr) Utility::report(state.host, "get_sprite_position, cannot find " + text + "sprite.");
    return info;
}

mrb_value scene_set_center_position(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_float x = 0, y = 0;
    mrb_get_args(mrb, "nff", &name, &x, &y);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    Info* info = find_placed(*state, name);
    // Only x and y change; z is carried over. A sprite at (0, 0, 5) set to 10, 20 ends at (10, 20,
    // 5). If its object is not available nothing moves, yet the receiver is still returned.
    if (info != nullptr && info->object.is_available())
        info->set_position(math::Vector3(static_cast<float>(x), static_cast<float>(y), info->position.z));
    return self;
}

mrb_value scene_get_center_position(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    Info* info = find_placed(*state, name);
    if (info == nullptr || !info->object.is_available()) return mrb_nil_value();
    // Reads the position through get_script_position and not from the position field, so use the
    // same call wherever a script is to see coordinates.
    const math::Vector3 p = info->get_script_position();
    mrb_value hash = mrb_hash_new(mrb);
    mrb_hash_set(mrb, hash, mrb_symbol_value(mrb_intern_lit(mrb, "x")), mrb_float_value(mrb, p.x));
    mrb_hash_set(mrb, hash, mrb_symbol_value(mrb_intern_lit(mrb, "y")), mrb_float_value(mrb, p.y));
    return hash;
}

mrb_value set_sprite_data(mrb_state* mrb, mrb_value self) {
    // The local named key hides the file's key() helper, so symbols are built with
    // mrb_symbol_value in this method.
    mrb_sym name = 0, key = 0;
    mrb_value value = mrb_nil_value();
    mrb_get_args(mrb, "nno", &name, &key, &value);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    // The result is nil when the sprite is missing, which named_entry has then reported, and also
    // when it has no variable table, which passes without a message.
    const mrb_value variables =
        Utility::fetch_hash(mrb, named_entry(*state, name, "set_sprite_data, cannot find "), "variable");
    if (mrb_nil_p(variables)) return mrb_nil_value();
    Utility::store(mrb, variables, mrb_symbol_value(key), value);
    return self;
}

mrb_value get_sprite_data(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, key = 0;
    mrb_get_args(mrb, "nn", &name, &key);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    const mrb_value variables =
        Utility::fetch_hash(mrb, named_entry(*state, name, "get_sprite_data, cannot find "), "variable");
    // The variable is stored under a symbol by set_sprite_data and looked up here by that symbol's
    // name.
    return Utility::fetch(mrb, variables, Support::symbol_name(mrb, key).c_str());
}

// lists[name], made an empty Array when it is none.
mrb_value command_array(mrb_state* mrb, const mrb_value& lists, mrb_sym name) {
    // The fallback is given explicitly because mrb_hash_get would consult the Hash's own default
    // instead.
    const mrb_value array = mrb_hash_fetch(mrb, lists, mrb_symbol_value(name), mrb_nil_value());
    if (mrb_array_p(array)) return array;
    const mrb_value made = mrb_ary_new(mrb);
    // The new Array has to be stored in the Hash, or the next command for this list would start
    // from an empty one again.
    Utility::store(mrb, lists, mrb_symbol_value(name), made);
    return made;
}

// The :commands entry of `type` of the live sprite `name`, and its
// behaviour; nil after the failure is reported.
mrb_value command_lists(State& state, mrb_sym name, mrb_sym type, Behavior*& behavior) {
    mrb_state* mrb = state.get_mrb();
    Info* info = Utility::find_by_name(state, Support::symbol_name(mrb, name));
    behavior = Behavior::of(info);
    // A sprite that still has a record but is no longer live counts as not found.
    const bool found = behavior != nullptr && behavior->is_live();
    const mrb_value entry = found ? Utility::get_table_entry(state, info->id) : mrb_nil_value();
    const mrb_value lists =
        Utility::fetch_hash(mrb, Utility::fetch_hash(mrb, entry, "commands"), Support::symbol_name(mrb, type).c_str());
    // A nil entry means that the sprite was not found; otherwise the sprite is there and the type
    // is what has no list table. The message is chosen accordingly.
    if (mrb_nil_p(lists))
        Utility::report(state.host, mrb_nil_p(entry)
                                             ? "add_command, cannot find " + Support::symbol_name(mrb, name) + "sprite."
                                             : "unknown command list type. \"" + Support::symbol_name(mrb, type) + "\"");
    return lists;
}

// Appends one command to a named list of a sprite, creating the list when needed, and then brings
// the executable list up to date.
mrb_value add_command(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, type = 0, list_name = 0;
    mrb_value command = mrb_nil_value();
    mrb_get_args(mrb, "nnnH", &name, &type, &list_name, &command);
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    Behavior* behavior = nullptr;
    const mrb_value lists = command_lists(*state, name, type, behavior);
    if (mrb_nil_p(lists)) return mrb_nil_value();
    const mrb_value array = command_array(mrb, lists, list_name);
    mrb_ary_push(mrb, array, command);
    // The list is built from the whole Array, not from the new command alone: after a third
    // command it is built from all three. A type without a map keeps the command only in the
    // script's Array.
    if (Behavior::List_map* map = behavior->lists_of(type)) behavior->build_list(*map, list_name, array);
    return self;
}

mrb_value get_sprite(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "n&", &name, &block);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    // No message is passed, so asking for a sprite that does not exist is silent and gives nil.
    // Scripts can use this to test for one.
    const mrb_value sprite = Utility::fetch(mrb, named_entry(*state, name, nullptr), "sprite");
    // The block runs within this call, before the method returns, and its own result is discarded;
    // the caller gets the sprite either way.
    if (!mrb_nil_p(sprite) && !mrb_nil_p(block)) mrb_funcall_argv(mrb, block, mrb_intern_lit(mrb, "call"), 1, &sprite);
    return sprite;
}

// ---- text input ----

mrb_value show_text_input(mrb_state* mrb, mrb_value self) {
    mrb_sym kind = 0;
    mrb_value texts[4], color, block;
    // The colour is the third argument and may be any object; the four Strings around it fill
    // texts in the order they are given. A missing block arrives as nil.
    mrb_get_args(mrb, "nSoSSS&", &kind, &texts[0], &color, &texts[1], &texts[2], &texts[3], &block);
    State* state = State::of(mrb);
    if (state == nullptr || receiver_destroyed(mrb, self)) return mrb_nil_value();
    return Game_basic_mruby_common_text_input::request(*state, kind, texts, color, self, block) ? self
                                                                                                 : mrb_nil_value();
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

// Most methods appear twice: on the scene class, and on Object so that scripts can call them
// without a scene, some under a longer name such as scene_change for change. loading, on_init, the
// texture sizes and show_text_input exist on scenes only, so a new method has to be given a row
// for each place where it is wanted.
const Method methods[] = {
    Method::row<define_scene>("ZoltaCommonScene", "scene", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<define_scene>("Object", "scene", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<scene_change>("ZoltaCommonScene", "change", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_change>("Object", "scene_change", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_on_load>("ZoltaCommonScene", "loading", instance, MRB_ARGS_BLOCK(), script),
    Method::row<scene_on_init>("ZoltaCommonScene", "on_init", instance, MRB_ARGS_BLOCK(), script),
    Method::row<get_texture_width>("ZoltaCommonScene", "get_texture_width", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_texture_height>("ZoltaCommonScene", "get_texture_height", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_add>("ZoltaCommonScene", "add", instance, MRB_ARGS_REQ(2), script),
    Method::row<scene_add>("Object", "scene_add", instance, MRB_ARGS_REQ(2), script),
    Method::row<scene_delete>("ZoltaCommonScene", "delete", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_delete>("Object", "scene_delete", instance, MRB_ARGS_REQ(1), script),
    Method::row<scene_event>("ZoltaCommonScene", "event", instance, MRB_ARGS_REQ(2) | MRB_ARGS_BLOCK(), script),
    Method::row<scene_event>("Object", "scene_event", instance, MRB_ARGS_REQ(2) | MRB_ARGS_BLOCK(), script),
    Method::row<scene_delete_all>("ZoltaCommonScene", "delete_all", instance, MRB_ARGS_ANY(), script),
    Method::row<scene_delete_all>("Object", "scene_delete_all", instance, MRB_ARGS_ANY(), script),
    Method::row<scene_set_center_position>("ZoltaCommonScene", "set_center_position", instance, MRB_ARGS_REQ(3),
                                           script),
    Method::row<scene_set_center_position>("Object", "set_center_position", instance, MRB_ARGS_REQ(3), script),
    Method::row<scene_get_center_position>("ZoltaCommonScene", "get_center_position", instance, MRB_ARGS_REQ(1),
                                           script),
    Method::row<scene_get_center_position>("Object", "get_center_position", instance, MRB_ARGS_REQ(1), script),
    Method::row<set_sprite_data>("ZoltaCommonScene", "set_sprite_data", instance, MRB_ARGS_REQ(3), script),
    Method::row<set_sprite_data>("Object", "set_sprite_data", instance, MRB_ARGS_REQ(3), script),
    Method::row<get_sprite_data>("ZoltaCommonScene", "get_sprite_data", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_sprite_data>("Object", "get_sprite_data", instance, MRB_ARGS_REQ(2), script),
    Method::row<add_command>("ZoltaCommonScene", "add_command", instance, MRB_ARGS_REQ(4), script),
    Method::row<add_command>("Object", "add_command", instance, MRB_ARGS_REQ(4), script),
    Method::row<get_sprite>("ZoltaCommonScene", "get_sprite", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<get_sprite>("Object", "get_sprite", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<show_text_input>("ZoltaCommonScene", "show_text_input", instance, MRB_ARGS_REQ(6) | MRB_ARGS_BLOCK(),
                                 script),
};

}  // namespace

// Prepares the command executor and the scene table before the methods are defined, since those
// methods use the table without testing it for null.
bool Game_basic_mruby_common_scene::init(State& state) {
    mrb_state* mrb = state.get_mrb();
    auto executor = std::make_unique<State::Executor>();
    // The executor is handed to the state only after its own init has returned 1, so a failure
    // leaves the state without a half-prepared one.
    if (executor->init(mrb) != 1) return false;
    state.command_list_executor = std::move(executor);
    mrb_value table = mrb_hash_new(mrb);
    // The state keeps a bare pointer to the Hash, so it must be protected from the garbage
    // collector. The common table refers to the same Hash, and both therefore show the same
    // scenes.
    state.scene_table = Support::keep_for_life(mrb, table);
    Support::table_set(state, "scene_table", table);
    // Stays nil until the first successful scene_change, so readers must expect a game without a
    // current scene.
    Support::table_set(state, "current_scene", mrb_nil_value());
    return Method::define(mrb, methods);
}

}  // namespace zlt::game_basic
