/*
 * Implements helpers that start-menu bindings share for text, global data and the game object's
 * instance variables. Text helpers work on byte strings and end at the first NUL, while get_global
 * locks the global data only long enough to copy one member out. set_game_instance needs the game
 * object to be in the state's table already.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_binding.h"

#include <mruby/class.h>
#include <mruby/variable.h>

#include <cstring>
#include <mutex>

#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "system/logger.h"

namespace zlt::game_basic {

using Support = Game_basic_mruby_common_support;

void Game_basic_mruby_common_binding::warn_missing(const char* method, const char* object_name) {
    system::Logger::log(system::Log_type::Warn, std::string(method) + ": the game has no \"" + object_name +
                                                    "\" object; nothing is done.");
}

std::string Game_basic_mruby_common_binding::cut_at_nul(const std::string& text) {
    // Without a NUL, find gives npos and substr keeps the whole text; five bytes "ab", NUL, "cd"
    // become "ab".
    return text.substr(0, text.find('\0'));
}

std::string Game_basic_mruby_common_binding::cut_at_nul(mrb_value string) { return cut_at_nul(Support::text(string)); }

std::string Game_basic_mruby_common_binding::to_text(mrb_state* mrb, mrb_value value) {
    return cut_at_nul(Support::string_form(mrb, value));
}

Json::Value Game_basic_mruby_common_binding::get_global(const Game_basic_mruby_common_state& state,
                                                        const char* key) {
    if (state.get_root_scene() == nullptr) return Json::Value();
    Game_basic_global_data& global = state.get_root_scene()->get_global_data();
    std::lock_guard<system::Mutex> hold(global.mutex);
    // JsonCpp's find takes the key as a begin and end pointer and is defined for objects, hence
    // the isObject test first.
    const Json::Value* found = global.value.isObject() ? global.value.find(key, key + std::strlen(key)) : nullptr;
    return found != nullptr ? *found : Json::Value();
}

void Game_basic_mruby_common_binding::set_game_instance(const Game_basic_mruby_common_state& state,
                                                        const char* class_name, const char* variable) {
    mrb_value game = Support::table_get(state, "game_value");
    if (!mrb_object_p(game)) return;
    mrb_state* mrb = state.get_mrb();
    // The class must be defined by now, since mrb_class_get raises a NameError for an unknown
    // name.
    mrb_value made = mrb_obj_new(mrb, mrb_class_get(mrb, class_name), 0, nullptr);
    mrb_iv_set(mrb, game, mrb_intern_cstr(mrb, variable), made);
}

}  // namespace zlt::game_basic
