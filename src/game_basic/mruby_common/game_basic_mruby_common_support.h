#pragma once
#include <json/json.h>
#include <mruby.h>

#include <string>

#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"

struct RObject;

namespace zlt::game_basic {

// What the script classes' files share: texts and symbols of script values,
// the calling project's key, the common table and the game object, the run
// of a loading block, the root scene's runtime objects and global data.
// Binding files only: it includes mruby's headers.
class Game_basic_mruby_common_support {
public:
    // The bytes of a String.
    static std::string text(mrb_value string);
    // A text up to its first NUL byte.
    static std::string cut_at_nul(const std::string& text);
    // The bytes of a String up to its first NUL byte; empty for another kind.
    static std::string cut_at_nul(mrb_value string);
    // A value's string form (string_form) up to its first NUL byte. May
    // raise (a script's own to_s).
    static std::string to_text(mrb_state* mrb, mrb_value value);
    // A String as it is, else its to_str when it answers to it, else its to_s.
    static std::string string_form(mrb_state* mrb, mrb_value value);
    static mrb_value symbol(mrb_state* mrb, const std::string& name);
    static mrb_value string(mrb_state* mrb, const std::string& text);
    static std::string symbol_name(mrb_state* mrb, mrb_sym symbol);
    // Ids from scripts are 64-bit: one outside int names nothing.
    static bool fits_int(mrb_int value);

    // The calling project: its id in decimal, or, for a system project (id
    // 0), "0 " and its name; with_zero false leaves out the "0 ".
    static std::string project_key(mrb_state* mrb, bool with_zero = true);

    // An object the engine keeps for the interpreter's life.
    static RObject* keep_for_life(mrb_state* mrb, mrb_value object);
    // ZoltaCommonTable[name].
    static mrb_value table_get(const Game_basic_mruby_common_state& state, const char* name);
    static void table_set(const Game_basic_mruby_common_state& state, const char* name, mrb_value value);
    // An instance variable of the game object (nil while the host stops).
    static mrb_value game_variable(const Game_basic_mruby_common_state& state, const char* name);

    // A loading block's call-back: calls block(loader) (a raise is
    // reported), leaves add_library refused, takes `key` out of `events`
    // and answers whether no loading block is pending there any more.
    static bool run_loading_block(Game_basic_mruby_common_state& state, mrb_value block, mrb_value loader,
                                  mrb_value events, const std::string& key, int allow_library);
    // The game object gets a new instance of `class_name` as `variable`;
    // nothing when there is no game object.
    static void set_game_instance(const Game_basic_mruby_common_state& state, const char* class_name,
                                  const char* variable);

    // The runtime object T of the host's root scene, without creating it
    // (a script thread must not build runtime objects); null, with a Warn
    // line naming `method`, when the scene has none.
    template <class T>
    static T* find(const Game_basic_mruby_common_state& state, const char* method) {
        Game_basic_root_scene* root = state.get_root_scene();
        auto* found = root != nullptr ? static_cast<T*>(root->find_object(T::get_default_name())) : nullptr;
        if (found == nullptr) warn_missing(method, T::get_default_name());
        return found;
    }
    static void warn_missing(const char* method, const char* object_name);
    // A copy of the global data's member `key`; null when absent.
    static Json::Value get_global(const Game_basic_mruby_common_state& state, const char* key);
};

}  // namespace zlt::game_basic
