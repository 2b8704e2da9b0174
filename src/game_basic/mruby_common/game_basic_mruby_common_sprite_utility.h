#pragma once
#include <mruby.h>

#include <string>

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_object_mruby_sprite_behavior;
class Game_basic_object_sprite_info;
class Game_basic_mruby_common_state;

// What the sprite methods share: the checked getter of a method's sprite,
// finding a sprite by name, and reading the script's Hashes, which a
// script may fill with any kind of value. Script thread.
class Game_basic_mruby_common_sprite_utility {
public:
    using State = Game_basic_mruby_common_state;

    // The getter sprite methods start with: live_sprite in the method's
    // state; null (the method gives nil) while the host stops (State::of).
    static Game_basic_object_mruby_sprite_behavior* live_receiver(mrb_state* mrb, const mrb_value& self);
    // The behaviour of the sprite `self` is, or null when its @destroyed is
    // set or find_sprite finds none.
    static Game_basic_object_mruby_sprite_behavior* live_sprite(const State& state, const mrb_value& self);
    // The behaviour of the live sprite `self` is, or null (counts as
    // destroyed). Found through the key only the engine writes (the sprite
    // context's index); nothing a script can write is trusted: the record
    // must be live, its behaviour must hold this very object, and @id must
    // still name the record.
    static Game_basic_object_mruby_sprite_behavior* find_sprite(const State& state, const mrb_value& self);
    // The record the pool's name map gives for `name`, or null; never creates.
    static Game_basic_object_sprite_info* find_by_name(const State& state, const std::string& name);
    // ZoltaCommonTable[key]; nil when absent.
    static mrb_value get_common(const State& state, const char* key);
    static mrb_value get_common(const State& state, mrb_sym key);
    // The per-sprite table under `id` in ZoltaCommonTable[:sprite_table];
    // nil when absent or not a Hash.
    static mrb_value get_table_entry(const State& state, int id);
    // hash[key] without calling a default block; nil when hash is no Hash.
    static mrb_value fetch(mrb_state* mrb, const mrb_value& hash, const char* key);
    static mrb_value fetch(mrb_state* mrb, const mrb_value& hash, mrb_sym key);
    // The same, nil unless the value is a Hash.
    static mrb_value fetch_hash(mrb_state* mrb, const mrb_value& hash, const char* key);
    static mrb_value fetch_hash(mrb_state* mrb, const mrb_value& hash, mrb_sym key);
    // hash[key] = value, unless hash is no Hash or is frozen.
    static void store(mrb_state* mrb, const mrb_value& hash, const mrb_value& key, const mrb_value& value);
    // Sets @destroyed = true, unless the object is frozen.
    static void mark_destroyed(mrb_state* mrb, const mrb_value& sprite);
    // The text of a Symbol, or of a String (a Symbol's name); empty for any other kind.
    static std::string name_of(mrb_state* mrb, const mrb_value& value);
    // The Warn line for a script value of a kind that is left out.
    static void warn_kind(const char* what, const char* key, const char* kind);
    // Reports `text` through the host's error path and the engine log.
    static void report(Game_basic_object_mruby& host, const std::string& text);
};

}  // namespace zlt::game_basic
