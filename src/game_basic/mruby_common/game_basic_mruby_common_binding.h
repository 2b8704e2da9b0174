#pragma once
#include <json/json.h>
#include <mruby.h>

#include <string>

#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"

namespace zlt::game_basic {

// What the binding files of the start-menu services and the message window
// share beside Game_basic_mruby_common_support. Binding files only: it
// includes mruby's headers.
class Game_basic_mruby_common_binding {
public:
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

    // A text up to its first NUL byte.
    static std::string cut_at_nul(const std::string& text);
    // The bytes of a String up to its first NUL byte.
    static std::string cut_at_nul(mrb_value string);
    // A value's string form (Game_basic_mruby_common_support::string_form)
    // up to its first NUL byte. May raise (a script's own to_s).
    static std::string to_text(mrb_state* mrb, mrb_value value);
    // A copy of the global data's member `key`; null when absent.
    static Json::Value get_global(const Game_basic_mruby_common_state& state, const char* key);
    // The game object gets a new instance of `class_name` as `variable`;
    // nothing when there is no game object.
    static void set_game_instance(const Game_basic_mruby_common_state& state, const char* class_name,
                                  const char* variable);
};

}  // namespace zlt::game_basic
