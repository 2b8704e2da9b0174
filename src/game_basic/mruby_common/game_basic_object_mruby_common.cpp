/*
 * Brings up the script API in stages, with api_state recording how far it has come. init gives the
 * host a new State, then defines the classes, the common table and the methods of each part under
 * protection. init_start_menu queues a job that adds the HTTP, login, game and config services,
 * and run_basic hands the basic library to the host to compile and run. init has to come first,
 * because it finds the host that the other two need and builds the State that the queued job looks
 * up.
 */
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <memory>

#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_callback.h"
#include "game_basic/mruby_common/game_basic_mruby_common_config.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game_env.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game_file.h"
#include "game_basic/mruby_common/game_basic_mruby_common_http.h"
#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"
#include "game_basic/mruby_common/game_basic_mruby_common_log.h"
#include "game_basic/mruby_common/game_basic_mruby_common_login.h"
#include "game_basic/mruby_common/game_basic_mruby_common_scene.h"
#include "game_basic/mruby_common/game_basic_mruby_common_speak.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_string.h"
#include "game_basic/mruby_common/game_basic_mruby_common_test_functions.h"
#include "game_basic/mruby_common/game_basic_mruby_common_text_input.h"
#include "game_basic/mruby_common/game_basic_mruby_common_timer.h"
#include "game_basic/mruby_common/game_basic_mruby_common_variable.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/logger.h"

namespace zlt::game_basic {

using State = Game_basic_mruby_common_state;
using system::Log_type;
using system::Logger;

namespace {

// Kept by the engine past any script's reach (remove_const included).
RClass* define_rooted_class(mrb_state* mrb, const char* name, RClass* super) {
    RClass* made = mrb_define_class(mrb, name, super);
    mrb_gc_register(mrb, mrb_obj_value(made));
    return made;
}

// Entries of the common table are keyed by Symbol; a String of the same spelling would be a
// different key.
mrb_value common_table_key(mrb_state* mrb, const char* name) { return mrb_symbol_value(mrb_intern_cstr(mrb, name)); }

}  // namespace

bool Game_basic_object_mruby_common::init() {
    // Nothing has been changed up to the making of the state, so these early returns have nothing
    // to undo.
    if (root_scene == nullptr) return false;
    host = root_scene->get_default_object<Game_basic_object_mruby>();
    if (host == nullptr || host->get_mrb() == nullptr) return false;
    // The interpreter is the script worker's once it has a job.
    if (host->is_worker_busy()) {
        Logger::log(Log_type::Error, "mruby_common: the script worker is busy; the script classes are not defined.");
        return false;
    }
    auto made = std::make_unique<State>(*host);
    // Taken before the move below. Moving the unique_ptr passes on ownership but leaves the object
    // where it is, so the reference holds until the host drops the state.
    State& state = *made;
    // The methods find the state through the host from their definition on.
    host->set_script_api(std::move(made));
    // Stays false when a raise cuts define_classes short, so a raise and a plain false take the
    // same way out.
    bool defined = false;
    Game_basic_mruby_protect::call(*host, "script classes", [this, &state, &defined] { defined = define_classes(state); });
    if (!defined) {
        // Half an API: the methods defined so far find none and do nothing.
        host->set_script_api(nullptr);
        return false;
    }
    api_state = 1;
    return true;
}

bool Game_basic_object_mruby_common::define_classes(State& state) {
    mrb_state* mrb = host->get_mrb();
    state.object_class = mrb->object_class;
    // Comes before the others because it is their superclass.
    state.common_object_class = define_rooted_class(mrb, "ZoltaCommonObject", state.object_class);
    RClass* base = state.common_object_class;
    state.common_class = define_rooted_class(mrb, "ZoltaCommon", base);
    state.loader_class = define_rooted_class(mrb, "ZoltaCommonLoader", base);
    state.scene_class = define_rooted_class(mrb, "ZoltaCommonScene", base);
    state.sprite_class = define_rooted_class(mrb, "ZoltaCommonSprite", base);
    state.sprite_template_class = define_rooted_class(mrb, "ZoltaCommonSpriteTemplate", base);
    state.commands_class = define_rooted_class(mrb, "ZoltaCommonCommands", base);
    state.variable_class = define_rooted_class(mrb, "ZoltaCommonVariable", base);
    state.game_class = define_rooted_class(mrb, "ZoltaCommonGame", base);
    state.config_class = define_rooted_class(mrb, "ZoltaCommonConfig", base);
    state.http_class = define_rooted_class(mrb, "ZoltaCommonHttp", base);
    state.login_class = define_rooted_class(mrb, "ZoltaCommonLogin", base);
    state.logger_class = define_rooted_class(mrb, "ZoltaCommonLogger", base);
    state.fiber_class = define_rooted_class(mrb, "ZoltaCommonFiber", base);
    state.test_functions_class = define_rooted_class(mrb, "ZoltaCommonTestFunctions", base);

    mrb_value table = mrb_hash_new(mrb);
    // The state holds only a raw pointer to this Hash, which the collector does not see. The root
    // keeps it valid even if a script removes the constant.
    mrb_gc_register(mrb, table);
    mrb_define_const(mrb, state.object_class, "ZoltaCommonTable", table);
    state.common_table = mrb_obj_ptr(table);

    // These calls must follow the table's creation: the variable and text input parts return false
    // while common_table is null. The first failure skips all later parts, and init then drops the
    // whole state.
    if (!Game_basic_mruby_common_callback::init(state) || !Game_basic_mruby_common_variable::init(state)) return false;
    if (!Game_basic_mruby_common_game::init(state) || !Game_basic_mruby_common_speak::init(state) ||
        !Game_basic_mruby_common_loader::init(state) || !Game_basic_mruby_common_scene::init(state) ||
        !Game_basic_mruby_common_sprite::init(state))
        return false;
    if (!Game_basic_mruby_common_string::init(state)) return false;
    if (!Game_basic_mruby_common_text_input::init(state) || !Game_basic_mruby_common_test_functions::init(state) ||
        !Game_basic_mruby_common_log::init(state) || !Game_basic_mruby_common_timer::init(state) ||
        !Game_basic_mruby_common_game_file::init_always(state) || !Game_basic_mruby_common_game_env::init_always(state))
        return false;

    host->set_fiber_mode(0);
    return true;
}

// True means the job was queued, not that the services exist. api_state is 2 from here on even if
// the job fails later.
bool Game_basic_object_mruby_common::init_start_menu() {
    if (host == nullptr || api_state < 1) return false;
    api_state = 2;
    host->set_start_menu();
    // Compile jobs of the system codes may be in flight: the definitions
    // run as a job of their own, ahead of the basic library's.
    host->add_callback([this] {
        // The caller has long had its answer when this runs, so a failure can only be logged.
        if (!define_start_menu())
            Logger::log(Log_type::Error, "mruby_common: the start menu's script services could not be defined.");
    });
    return true;
}

bool Game_basic_object_mruby_common::define_start_menu() {
    // Looked up when the job runs, not captured when it was queued, so a state that is no longer
    // attached is caught by the null test below.
    State* state = State::of(host);
    mrb_state* mrb = host->get_mrb();
    if (state == nullptr || mrb == nullptr || state->common_table == nullptr) return false;
    // define_classes has already made this class, so mruby normally returns the existing one. If a
    // script removed the constant, a new class is made and the state follows it.
    state->http_class = mrb_define_class(mrb, "ZoltaCommonHttp", state->common_object_class);
    mrb_value table = mrb_obj_value(state->common_table);
    mrb_hash_set(mrb, table, common_table_key(mrb, "http_table"), mrb_hash_new(mrb));
    mrb_value game_value = mrb_hash_get(mrb, table, common_table_key(mrb, "game_value"));
    // The game object may not be in the table; then there is nothing to carry @http and no HTTP
    // object is made.
    if (!mrb_nil_p(game_value)) {
        mrb_value http_object = mrb_obj_new(mrb, state->http_class, 0, nullptr);
        mrb_iv_set(mrb, game_value, mrb_intern_lit(mrb, "@http"), http_object);
    }
    // Http and login come before game and config, and a failure stops the sequence, leaving what
    // was defined so far in place.
    if (!Game_basic_mruby_common_http::init_start_menu(*state) || !Game_basic_mruby_common_login::init_start_menu(*state))
        return false;
    if (!Game_basic_mruby_common_game::init_start_menu(*state)) return false;
    return Game_basic_mruby_common_config::init_start_menu(*state);
}

void Game_basic_object_mruby_common::run_basic() {
    if (host == nullptr || root_scene == nullptr) return;
    std::string text;
    system::Resource_reader_text_pool& pool = root_scene->get_resource_text_reader_pool();
    // The library comes from the scene's pool of text resources, not from disk, so it must have
    // been loaded there before this call.
    auto found = pool.by_name.find(basic_library_path);
    // A missing resource and an empty one both leave text empty and are treated alike: the error
    // is logged, the empty code is still passed on, and api_state becomes 3 all the same.
    if (found != pool.by_name.end()) text = found->second->text;
    if (text.empty())
        Logger::log(Log_type::Error, std::string("mruby_common: the basic script library \"") + basic_library_path +
                                         "\" is missing or empty; event fibers cannot run.");
    // Both calls must use the same name, as run_code picks by name the code that add_code stored.
    host->add_code("zolta_basic", text);
    host->run_code("zolta_basic");
    api_state = 3;
}

}  // namespace zlt::game_basic
