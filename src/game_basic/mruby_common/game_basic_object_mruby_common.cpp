#include "game_basic/mruby_common/game_basic_object_mruby_common.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/logger.h"

namespace zlt::game_basic {

using system::Log_type;
using system::Logger;

namespace {

// Kept by the engine past any script's reach (remove_const included).
RClass* define_rooted_class(mrb_state* mrb, const char* name, RClass* super) {
    RClass* made = mrb_define_class(mrb, name, super);
    mrb_gc_register(mrb, mrb_obj_value(made));
    return made;
}

mrb_value common_table_key(mrb_state* mrb, const char* name) { return mrb_symbol_value(mrb_intern_cstr(mrb, name)); }

}  // namespace

bool Game_basic_object_mruby_common::init() {
    if (root_scene == nullptr) return false;
    host = root_scene->get_default_object<Game_basic_object_mruby>();
    if (host == nullptr || host->get_mrb() == nullptr) return false;
    // The interpreter is the script worker's once it has a job.
    if (host->process.channel.started != 0 && !host->process.channel.is_idle()) {
        Logger::log(Log_type::Error, "mruby_common: the script worker is busy; the script classes are not defined.");
        return false;
    }
    bool defined = false;
    Game_basic_mruby_protect::call(*host, "script classes", [this, &defined] { defined = define_classes(); });
    if (!defined) return false;
    api_state = 1;
    return true;
}

bool Game_basic_object_mruby_common::define_classes() {
    mrb_state* mrb = host->get_mrb();
    object_class = mrb->object_class;
    common_object_class = define_rooted_class(mrb, "ZoltaCommonObject", object_class);
    common_class = define_rooted_class(mrb, "ZoltaCommon", common_object_class);
    loader_class = define_rooted_class(mrb, "ZoltaCommonLoader", common_object_class);
    scene_class = define_rooted_class(mrb, "ZoltaCommonScene", common_object_class);
    sprite_class = define_rooted_class(mrb, "ZoltaCommonSprite", common_object_class);
    sprite_template_class = define_rooted_class(mrb, "ZoltaCommonSpriteTemplate", common_object_class);
    commands_class = define_rooted_class(mrb, "ZoltaCommonCommands", common_object_class);
    variable_class = define_rooted_class(mrb, "ZoltaCommonVariable", common_object_class);
    game_class = define_rooted_class(mrb, "ZoltaCommonGame", common_object_class);
    config_class = define_rooted_class(mrb, "ZoltaCommonConfig", common_object_class);
    http_class = define_rooted_class(mrb, "ZoltaCommonHttp", common_object_class);
    login_class = define_rooted_class(mrb, "ZoltaCommonLogin", common_object_class);
    logger_class = define_rooted_class(mrb, "ZoltaCommonLogger", common_object_class);
    fiber_class = define_rooted_class(mrb, "ZoltaCommonFiber", common_object_class);
    test_functions_class = define_rooted_class(mrb, "ZoltaCommonTestFunctions", common_object_class);

    mrb_value table = mrb_hash_new(mrb);
    mrb_gc_register(mrb, table);
    mrb_define_const(mrb, object_class, "ZoltaCommonTable", table);
    common_table = mrb_obj_ptr(table);
    host->common_table = common_table;

    if (!callback.init(host) || !variable.init(host)) return false;
    if (!game.init(host) || !speak.init(host) || !loader.init(host) || !scene.init(host) ||
        !scene_sprite.init(host, &scene) || !sprite.init(host, &scene) || !sprite_collision.init(host))
        return false;
    if (!string.init(host)) return false;
    if (!text.init(host, &scene) || !text_input.init(host) || !test_functions.init(host) || !log.init(host) ||
        !timer.init(host) || !game_file.init_always(host) || !game_env.init_always(host))
        return false;

    host->fiber_class = fiber_class;
    host->set_fiber_mode(0);
    return true;
}

bool Game_basic_object_mruby_common::init_start_menu() {
    if (host == nullptr || api_state < 1) return false;
    api_state = 2;
    host->start_menu.store(1);
    // Compile jobs of the system codes may be in flight: the definitions
    // run as a job of their own, ahead of the basic library's.
    host->add_callback([this] {
        if (!define_start_menu())
            Logger::log(Log_type::Error, "mruby_common: the start menu's script services could not be defined.");
    });
    return true;
}

bool Game_basic_object_mruby_common::define_start_menu() {
    mrb_state* mrb = host->get_mrb();
    if (mrb == nullptr || common_table == nullptr) return false;
    http_class = mrb_define_class(mrb, "ZoltaCommonHttp", common_object_class);
    mrb_value table = mrb_obj_value(common_table);
    mrb_hash_set(mrb, table, common_table_key(mrb, "http_table"), mrb_hash_new(mrb));
    mrb_value game_value = mrb_hash_get(mrb, table, common_table_key(mrb, "game_value"));
    if (!mrb_nil_p(game_value)) {
        mrb_value http_object = mrb_obj_new(mrb, http_class, 0, nullptr);
        mrb_iv_set(mrb, game_value, mrb_intern_lit(mrb, "@http"), http_object);
    }
    if (!http.init_start_menu(host) || !login.init_start_menu(host)) return false;
    if (!game_file.init_start_menu(host) || !project.init_start_menu(host) || !game_env.init_start_menu(host))
        return false;
    return config.init_start_menu(host);
}

void Game_basic_object_mruby_common::run_basic() {
    if (host == nullptr || root_scene == nullptr) return;
    std::string text;
    system::Resource_reader_text_pool& pool = root_scene->get_resource_text_reader_pool();
    auto found = pool.by_name.find(basic_library_path);
    if (found != pool.by_name.end()) text = found->second->text;
    if (text.empty())
        Logger::log(Log_type::Error, std::string("mruby_common: the basic script library \"") + basic_library_path +
                                         "\" is missing or empty; event fibers cannot run.");
    host->add_code("zolta_basic", text);
    host->run_code("zolta_basic");
    api_state = 3;
}

}  // namespace zlt::game_basic
