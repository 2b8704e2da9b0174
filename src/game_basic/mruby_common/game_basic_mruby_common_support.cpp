/*
 * Converts between script values and C++ text, and carries out the steps that script classes share
 * on the common table, the game object and loading blocks. The text helpers build on text(), which
 * expects a String, so the others test the kind before they call it. Table and game reads answer
 * nil while their object is not set. run_loading_block works through the state's
 * add_library_allowed flag, and get_global copies its value out under the data's lock.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"

#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "system/logger.h"

namespace zlt::game_basic {

using Support = Game_basic_mruby_common_support;

using State = Game_basic_mruby_common_state;

std::string Support::text(mrb_value string) {
    return std::string(RSTRING_PTR(string), static_cast<size_t>(RSTRING_LEN(string)));
}

// Without a NUL, find answers npos and substr then takes the whole text.
std::string Support::cut_at_nul(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string Support::cut_at_nul(mrb_value string) { return mrb_string_p(string) ? cut_at_nul(text(string)) : ""; }

std::string Support::to_text(mrb_state* mrb, mrb_value value) { return cut_at_nul(string_form(mrb, value)); }

std::string Support::string_form(mrb_state* mrb, mrb_value value) {
    if (mrb_string_p(value)) return text(value);
    // This runs script code, which may raise through the caller. A real String has already
    // returned above, so a script's redefined to_s has no effect on it.
    mrb_value form = mrb_respond_to(mrb, value, mrb_intern_lit(mrb, "to_str")) ? mrb_funcall(mrb, value, "to_str", 0)
                                                                              : mrb_funcall(mrb, value, "to_s", 0);
    // A script's to_s may answer anything.
    if (!mrb_string_p(form)) form = mrb_any_to_s(mrb, value);
    return text(form);
}

mrb_value Support::symbol(mrb_state* mrb, const std::string& name) {
    return mrb_symbol_value(mrb_intern(mrb, name.data(), name.size()));
}

mrb_value Support::string(mrb_state* mrb, const std::string& text) { return mrb_str_new(mrb, text.data(), text.size()); }

std::string Support::symbol_name(mrb_state* mrb, mrb_sym symbol) {
    mrb_int length = 0;
    const char* name = mrb_sym_name_len(mrb, symbol, &length);
    return name != nullptr ? std::string(name, static_cast<size_t>(length)) : std::string();
}

// 2147483647 passes and 2147483648 does not; callers test this before they narrow an id to int.
bool Support::fits_int(mrb_int value) { return value >= INT32_MIN && value <= INT32_MAX; }

std::string Support::project_key(mrb_state* mrb, bool with_zero) {
    int id = 0;
    std::string name;
    Game_basic_mruby_utility::get_project_id(mrb, id, name);
    // Project 7 gives "7". With id 0 and the name "menu" the key is "0 menu", or just "menu" when
    // with_zero is false.
    if (id != 0) return std::to_string(id);
    return with_zero ? "0 " + name : name;
}

RObject* Support::keep_for_life(mrb_state* mrb, mrb_value object) {
    // The collector does not see pointers held in C++ fields, so without this registration the
    // object could be freed while the engine still uses it. The value must be a heap object, as
    // mrb_obj_ptr does not check.
    mrb_gc_register(mrb, object);
    return mrb_obj_ptr(object);
}

mrb_value Support::table_get(const State& state, const char* name) {
    mrb_state* mrb = state.get_mrb();
    if (state.common_table == nullptr) return mrb_nil_value();
    // mrb_hash_get follows the Hash's default, so a missing key gives nil only as long as the
    // table has no default of its own.
    return mrb_hash_get(mrb, mrb_obj_value(state.common_table), mrb_symbol_value(mrb_intern_cstr(mrb, name)));
}

void Support::table_set(const State& state, const char* name, mrb_value value) {
    mrb_state* mrb = state.get_mrb();
    if (state.common_table == nullptr) return;
    mrb_hash_set(mrb, mrb_obj_value(state.common_table), mrb_symbol_value(mrb_intern_cstr(mrb, name)), value);
}

mrb_value Support::game_variable(const State& state, const char* name) {
    if (state.host.is_stopping() || state.game_value == nullptr) return mrb_nil_value();
    mrb_state* mrb = state.get_mrb();
    return mrb_iv_get(mrb, mrb_obj_value(state.game_value), mrb_intern_cstr(mrb, name));
}

bool Support::run_loading_block(State& state, mrb_value block, mrb_value loader, mrb_value events,
                                const std::string& key, int allow_library) {
    mrb_state* mrb = state.get_mrb();
    state.add_library_allowed = allow_library;
    Game_basic_mruby_protect::funcall(state.host, block, "call", 1, &loader);
    // A raise in the block is caught by the protected call, so this reset and the removal of the
    // key still take place.
    state.add_library_allowed = 0;
    if (!mrb_hash_p(events)) return true;
    // The key is looked up as a String, not a Symbol. With "1" and "2" pending, the end of "1"
    // answers false and the end of "2" then answers true.
    mrb_hash_delete_key(mrb, events, string(mrb, key));
    return mrb_hash_empty_p(mrb, events);
}

void Support::set_game_instance(const State& state, const char* class_name, const char* variable) {
    // Taken from the table and not from state.game_value, so the instance goes to whichever object
    // the table names at this moment.
    mrb_value game = table_get(state, "game_value");
    if (!mrb_object_p(game)) return;
    mrb_state* mrb = state.get_mrb();
    // The class must already be defined, since mrb_class_get raises for an unknown name, and its
    // initialize must accept no arguments.
    mrb_value made = mrb_obj_new(mrb, mrb_class_get(mrb, class_name), 0, nullptr);
    mrb_iv_set(mrb, game, mrb_intern_cstr(mrb, variable), made);
}

void Support::warn_missing(const char* method, const char* object_name) {
    system::Logger::log(system::Log_type::Warn, std::string(method) + ": the game has no \"" + object_name +
                                                    "\" object; nothing is done.");
}

Json::Value Support::get_global(const State& state, const char* key) {
    if (state.get_root_scene() == nullptr) return Json::Value();
    Game_basic_global_data& global = state.get_root_scene()->get_global_data();
    std::lock_guard<system::Mutex> hold(global.mutex);
    // find accepts only an object or null value, hence the isObject test. The return below copies
    // the member before the lock is released, so the caller's value is independent of later
    // changes.
    const Json::Value* found = global.value.isObject() ? global.value.find(key, key + std::strlen(key)) : nullptr;
    return found != nullptr ? *found : Json::Value();
}

}  // namespace zlt::game_basic
