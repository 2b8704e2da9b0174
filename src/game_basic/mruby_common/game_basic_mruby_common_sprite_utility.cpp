/*
 * Leads from a script object to the engine's behaviour for it, and reads script Hashes whose
 * contents may be of any kind. live_receiver passes through live_sprite to find_sprite, and each
 * step adds its own test before a behaviour is answered. The Hash readers all end in one fetch
 * that checks the container first. A value of the wrong kind gives null, nil or an empty string
 * instead of a raise, so callers must test what they get. Sprite lookups depend on the state's
 * sprite_context and find nothing while it is null.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"

#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>


#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "system/logger.h"

namespace zlt::game_basic {

using Utility = Game_basic_mruby_common_sprite_utility;
using Context = Game_basic_mruby_common_sprite_context;
using State = Game_basic_mruby_common_state;

Game_basic_object_mruby_sprite_behavior* Utility::live_receiver(mrb_state* mrb, const mrb_value& self) {
    const State* state = State::of(mrb);
    return state != nullptr ? live_sprite(*state, self) : nullptr;
}

Game_basic_object_mruby_sprite_behavior* Utility::live_sprite(const State& state, const mrb_value& self) {
    if (state.sprite_context == nullptr) return nullptr;
    // mrb_test follows Ruby truth: an unset variable reads as nil and passes, while a script that
    // stores 0 there has marked the sprite as destroyed.
    if (mrb_test(mrb_iv_get(state.get_mrb(), self, state.sprite_context->symbols.destroyed))) return nullptr;
    return find_sprite(state, self);
}

Game_basic_object_mruby_sprite_behavior* Utility::find_sprite(const State& state, const mrb_value& self) {
    const Context* context = state.sprite_context.get();
    mrb_state* mrb = state.get_mrb();
    if (context == nullptr || !mrb_object_p(self)) return nullptr;
    Game_basic_object_mruby_sprite_behavior* behavior = context->find(mrb_iv_get(mrb, self, context->symbols.key));
    // The null test must come before the reads of sprite_info. The pointer comparison turns away a
    // dup of a sprite: it carries the same key in its copied instance variables, but it is another
    // object.
    if (behavior == nullptr || behavior->sprite_info == nullptr || behavior->sprite_info->destroyed != 0 ||
        !mrb_object_p(behavior->sprite) || mrb_obj_ptr(behavior->sprite) != mrb_obj_ptr(self))
        return nullptr;
    // @id still names the record: a sprite whose @id a script changed is lost.
    const mrb_value id = mrb_iv_get(mrb, self, context->symbols.id);
    // The kind is tested first because mrb_integer reads the payload unchecked. With a record id
    // of 7, an @id of "7" therefore fails.
    return mrb_integer_p(id) && mrb_integer(id) == behavior->sprite_info->id ? behavior : nullptr;
}

// Two steps, name to id and id to record, so a name whose id has left the sprites gives null too.
// The pointer leads into the pool's own container and must not be kept past the record's removal.
Game_basic_object_sprite_info* Utility::find_by_name(const State& state, const std::string& name) {
    Game_basic_object_sprite_pool* pool = state.sprite_context != nullptr ? state.sprite_context->pool : nullptr;
    if (pool == nullptr) return nullptr;
    auto id = pool->names.find(name);
    if (id == pool->names.end()) return nullptr;
    auto found = pool->sprites.find(id->second);
    return found != pool->sprites.end() ? &found->second : nullptr;
}

mrb_value Utility::get_common(const State& state, const char* key) {
    return get_common(state, mrb_intern_cstr(state.get_mrb(), key));
}

mrb_value Utility::get_common(const State& state, mrb_sym key) {
    if (state.common_table == nullptr) return mrb_nil_value();
    return fetch(state.get_mrb(), mrb_obj_value(state.common_table), key);
}

mrb_value Utility::get_table_entry(const State& state, int id) {
    const Context* context = state.sprite_context.get();
    mrb_state* mrb = state.get_mrb();
    const mrb_value table = context != nullptr ? get_common(state, context->symbols.sprite_table) : mrb_nil_value();
    if (!mrb_hash_p(table)) return mrb_nil_value();
    // The key is an Integer: an entry that a script stored under "7" is not found for id 7.
    const mrb_value entry = mrb_hash_fetch(mrb, table, mrb_fixnum_value(id), mrb_nil_value());
    return mrb_hash_p(entry) ? entry : mrb_nil_value();
}

mrb_value Utility::fetch(mrb_state* mrb, const mrb_value& hash, const char* key) {
    return fetch(mrb, hash, mrb_intern_cstr(mrb, key));
}

mrb_value Utility::fetch(mrb_state* mrb, const mrb_value& hash, mrb_sym key) {
    if (!mrb_hash_p(hash)) return mrb_nil_value();
    // mrb_hash_get would run the Hash's default block here, which is script code and may raise;
    // mrb_hash_fetch just answers the nil passed to it.
    return mrb_hash_fetch(mrb, hash, mrb_symbol_value(key), mrb_nil_value());
}

mrb_value Utility::fetch_hash(mrb_state* mrb, const mrb_value& hash, const char* key) {
    return fetch_hash(mrb, hash, mrb_intern_cstr(mrb, key));
}

mrb_value Utility::fetch_hash(mrb_state* mrb, const mrb_value& hash, mrb_sym key) {
    const mrb_value value = fetch(mrb, hash, key);
    return mrb_hash_p(value) ? value : mrb_nil_value();
}

void Utility::store(mrb_state* mrb, const mrb_value& hash, const mrb_value& key, const mrb_value& value) {
    // mrb_hash_set raises on a frozen Hash, so the write is dropped instead. The Hash test goes
    // first because mrb_basic_ptr needs a heap object.
    if (!mrb_hash_p(hash) || mrb_frozen_p(mrb_basic_ptr(hash))) return;
    mrb_hash_set(mrb, hash, key, value);
}

void Utility::mark_destroyed(mrb_state* mrb, const mrb_value& sprite) {
    // A frozen sprite stays unmarked; find_sprite still rejects it once its record is destroyed or
    // gone.
    if (!mrb_object_p(sprite) || mrb_frozen_p(mrb_basic_ptr(sprite))) return;
    mrb_iv_set(mrb, sprite, mrb_intern_lit(mrb, "@destroyed"), mrb_true_value());
}

std::string Utility::name_of(mrb_state* mrb, const mrb_value& value) {
    if (mrb_symbol_p(value)) {
        mrb_int length = 0;
        const char* text = mrb_sym_name_len(mrb, mrb_symbol(value), &length);
        return std::string(text, static_cast<size_t>(length));
    }
    // An empty String and a value of another kind give the same answer, so a caller that must tell
    // them apart has to test the kind itself.
    if (!mrb_string_p(value)) return std::string();
    return std::string(RSTRING_PTR(value), static_cast<size_t>(RSTRING_LEN(value)));
}

void Utility::warn_kind(const char* what, const char* key, const char* kind) {
    // For example, "sprite", "x" and "a Hash" give "sprite: :x is not a Hash; it is left out."
    system::Logger::log(system::Log_type::Warn,
                        std::string(what) + ": :" + key + " is not " + kind + "; it is left out.");
}

void Utility::report(Game_basic_object_mruby& host, const std::string& text) {
    host.set_error_happend(text);
    system::Logger::log(system::Log_type::Error, text);
}

}  // namespace zlt::game_basic
