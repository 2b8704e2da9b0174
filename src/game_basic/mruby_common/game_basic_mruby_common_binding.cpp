#include "game_basic/mruby_common/game_basic_mruby_common_binding.h"

#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <cstring>
#include <mutex>

#include "system/logger.h"

namespace zlt::game_basic {

void Game_basic_mruby_common_binding::warn_missing(const char* method, const char* object_name) {
    system::Logger::log(system::Log_type::Warn, std::string(method) + ": the game has no \"" + object_name +
                                                    "\" object; nothing is done.");
}

std::string Game_basic_mruby_common_binding::cut_at_nul(mrb_value string) {
    const char* bytes = RSTRING_PTR(string);
    const size_t length = static_cast<size_t>(RSTRING_LEN(string));
    const void* nul = std::memchr(bytes, '\0', length);
    return std::string(bytes, nul != nullptr ? static_cast<const char*>(nul) - bytes : length);
}

std::string Game_basic_mruby_common_binding::to_text(mrb_state* mrb, mrb_value value) {
    if (!mrb_string_p(value)) {
        const bool has_to_str = mrb_respond_to(mrb, value, mrb_intern_lit(mrb, "to_str"));
        value = mrb_funcall(mrb, value, has_to_str ? "to_str" : "to_s", 0);
    }
    return mrb_string_p(value) ? cut_at_nul(value) : std::string();
}

Json::Value Game_basic_mruby_common_binding::get_global(Game_basic_object_mruby* host, const char* key) {
    if (host == nullptr || host->root_scene == nullptr) return Json::Value();
    Game_basic_global_data& global = host->root_scene->get_global_data();
    std::lock_guard<system::Mutex> hold(global.mutex);
    const Json::Value* found = global.value.isObject() ? global.value.find(key, key + std::strlen(key)) : nullptr;
    return found != nullptr ? *found : Json::Value();
}

mrb_value Game_basic_mruby_common_binding::get_common(Game_basic_object_mruby* host, const char* key) {
    mrb_state* mrb = host->get_mrb();
    if (mrb == nullptr || host->common_table == nullptr) return mrb_nil_value();
    return mrb_hash_get(mrb, mrb_obj_value(host->common_table), mrb_symbol_value(mrb_intern_cstr(mrb, key)));
}

void Game_basic_mruby_common_binding::set_game_instance(Game_basic_object_mruby* host, const char* class_name,
                                                        const char* variable) {
    mrb_state* mrb = host->get_mrb();
    mrb_value game = get_common(host, "game_value");
    if (mrb == nullptr || !mrb_object_p(game)) return;
    mrb_value made = mrb_obj_new(mrb, mrb_class_get(mrb, class_name), 0, nullptr);
    mrb_iv_set(mrb, game, mrb_intern_cstr(mrb, variable), made);
}

}  // namespace zlt::game_basic
