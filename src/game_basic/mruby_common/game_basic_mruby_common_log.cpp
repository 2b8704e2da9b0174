/*
 * Gives scripts a logger object: one method writes a line at a named level, two others read log
 * text back. Each method first asks for the host's root scene and returns the receiver unchanged
 * when there is none. A written line goes to the root scene's user log and, with a prefix, to the
 * system logger. Setup defines the methods first and then attaches one logger to the game object,
 * so the game object must already be in the common table by then.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_log.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <string>

#include "game_basic/log/game_basic_log.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
using system::Log_type;

// The level of a level name, or false for any other name.
bool level_of(mrb_state* mrb, mrb_sym name, Log_type::Enum& level) {
    struct Level {
        const char* name;
        Log_type::Enum level;
    };
    static const Level levels[] = {{"fatal", Log_type::Fatal},
                                   {"error", Log_type::Error},
                                   {"warn", Log_type::Warn},
                                   {"debug", Log_type::Debug},
                                   {"info", Log_type::Info}};
    // Interned symbols are compared, so the match is exact and case counts: :warn finds Warn,
    // while :WARN runs through all the entries and leaves the caller's level as it was.
    for (const Level& entry : levels) {
        if (name != mrb_intern_cstr(mrb, entry.name)) continue;
        level = entry.level;
        return true;
    }
    return false;
}

// The root scene of a script method's host, or null once it stops.
Game_basic_root_scene* running_root_scene(mrb_state* mrb) {
    Game_basic_mruby_common_state* state = Game_basic_mruby_common_state::of(mrb);
    return state != nullptr ? state->get_root_scene() : nullptr;
}

mrb_value text_value(mrb_state* mrb, const std::string& text) {
    return mrb_str_new(mrb, text.data(), static_cast<mrb_int>(text.size()));
}

mrb_value logger_log(mrb_state* mrb, mrb_value self) {
    Game_basic_root_scene* root_scene = running_root_scene(mrb);
    if (root_scene == nullptr) return self;
    mrb_sym name = 0;
    mrb_value message = mrb_nil_value();
    // The format raises TypeError when the message is not a String, so a script has to convert
    // other values itself.
    mrb_get_args(mrb, "nS", &name, &message);
    Log_type::Enum level = Log_type::Info;
    // A message with an unknown level name is dropped without a line in either log.
    if (!level_of(mrb, name, level)) return self;
    // Built from pointer and length, so a zero byte inside the message does not cut it short.
    const std::string text(RSTRING_PTR(message), static_cast<size_t>(RSTRING_LEN(message)));
    root_scene->get_user_log().handler.log(level, text);
    system::Logger::log(level, system::Logger::user_line_prefix + text);
    return self;
}

// The previous run's user log.
mrb_value get_user_log(mrb_state* mrb, mrb_value self) {
    Game_basic_root_scene* root_scene = running_root_scene(mrb);
    if (root_scene == nullptr) return self;
    return text_value(mrb, root_scene->get_user_log().get_text(1));
}

// This run's system log, as far as it has been flushed.
mrb_value get_system_log(mrb_state* mrb, mrb_value self) {
    Game_basic_root_scene* root_scene = running_root_scene(mrb);
    if (root_scene == nullptr) return self;
    return text_value(mrb, root_scene->get_system_log().get_text(0));
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<logger_log>("ZoltaCommonLogger", "log", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_system_log>("ZoltaCommonLogger", "get_system_log", instance, MRB_ARGS_ANY(), script),
    Method::row<get_user_log>("ZoltaCommonLogger", "get_user_log", instance, MRB_ARGS_ANY(), script),
};

}  // namespace

bool Game_basic_mruby_common_log::init(Game_basic_mruby_common_state& state) {
    mrb_state* mrb = state.get_mrb();
    // The table is wrapped as a Ruby value and read just below, so a null one has to end the setup
    // here.
    if (!Game_basic_mruby_method::define(mrb, methods) || state.common_table == nullptr) return false;
    // The game object, when the game component made one, carries the logger.
    const mrb_value key = mrb_symbol_value(mrb_intern_lit(mrb, "game_value"));
    const mrb_value game = mrb_hash_get(mrb, mrb_obj_value(state.common_table), key);
    // Without a game object the setup still succeeds; the class has its methods, but no logger is
    // made.
    if (mrb_nil_p(game)) return true;
    mrb_value logger = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonLogger"), 0, nullptr);
    // As an instance variable of the game object the logger stays reachable for the garbage
    // collector.
    mrb_iv_set(mrb, game, mrb_intern_lit(mrb, "@logger"), logger);
    return true;
}

}  // namespace zlt::game_basic
