#pragma once
#include <cstdint>

#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/mruby_common/game_basic_mruby_common_callback.h"
#include "game_basic/mruby_common/game_basic_mruby_common_config.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game_env.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game_file.h"
#include "game_basic/mruby_common/game_basic_mruby_common_http.h"
#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"
#include "game_basic/mruby_common/game_basic_mruby_common_log.h"
#include "game_basic/mruby_common/game_basic_mruby_common_login.h"
#include "game_basic/mruby_common/game_basic_mruby_common_project.h"
#include "game_basic/mruby_common/game_basic_mruby_common_scene.h"
#include "game_basic/mruby_common/game_basic_mruby_common_scene_sprite.h"
#include "game_basic/mruby_common/game_basic_mruby_common_speak.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_collision.h"
#include "game_basic/mruby_common/game_basic_mruby_common_string.h"
#include "game_basic/mruby_common/game_basic_mruby_common_test_functions.h"
#include "game_basic/mruby_common/game_basic_mruby_common_text.h"
#include "game_basic/mruby_common/game_basic_mruby_common_text_input.h"
#include "game_basic/mruby_common/game_basic_mruby_common_timer.h"
#include "game_basic/mruby_common/game_basic_mruby_common_variable.h"

struct RClass;
struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;

// The script API root, runtime object "mruby_common": defines the ZoltaCommon
// classes and ZoltaCommonTable in the script host's interpreter and owns the
// components that define the script methods.
//
// init runs on the main thread while the script worker has no job (the
// player asks for it right after the host); init_start_menu queues its
// definitions as a script job, ahead of run_basic's jobs, since the worker
// may be compiling by then. Everything that touches the interpreter runs
// under its protection, so a raise (a frozen table, say) is reported, never
// fatal.
class Game_basic_object_mruby_common : public Game_basic_object_base {
public:
    static const char* get_default_name() { return "mruby_common"; }

    bool init() override;
    // The services only the start menu gets. Main thread; api_state 2 at once.
    bool init_start_menu();
    // Queues the basic script library's compile and run. Main thread.
    void run_basic();

    Game_basic_object_mruby* host = nullptr;

    RClass* object_class = nullptr;
    RClass* common_class = nullptr;
    RClass* common_object_class = nullptr;
    RClass* loader_class = nullptr;
    RClass* scene_class = nullptr;
    RClass* sprite_class = nullptr;
    RClass* sprite_template_class = nullptr;
    RClass* commands_class = nullptr;
    RClass* variable_class = nullptr;
    RClass* game_class = nullptr;
    RClass* config_class = nullptr;
    RClass* http_class = nullptr;
    RClass* login_class = nullptr;
    RClass* logger_class = nullptr;
    RClass* fiber_class = nullptr;
    RClass* test_functions_class = nullptr;
    RObject* common_table = nullptr;

    Game_basic_mruby_common_callback callback;
    Game_basic_mruby_common_speak speak;
    Game_basic_mruby_common_loader loader;
    Game_basic_mruby_common_scene scene;
    Game_basic_mruby_common_scene_sprite scene_sprite;
    Game_basic_mruby_common_sprite sprite;
    Game_basic_mruby_common_sprite_collision sprite_collision;
    Game_basic_mruby_common_text text;
    Game_basic_mruby_common_variable variable;
    Game_basic_mruby_common_game game;
    Game_basic_mruby_common_http http;
    Game_basic_mruby_common_login login;
    Game_basic_mruby_common_log log;
    Game_basic_mruby_common_string string;
    Game_basic_mruby_common_text_input text_input;
    Game_basic_mruby_common_test_functions test_functions;
    Game_basic_mruby_common_game_file game_file;
    Game_basic_mruby_common_project project;
    Game_basic_mruby_common_timer timer;
    Game_basic_mruby_common_game_env game_env;
    Game_basic_mruby_common_config config;

    // 0 built, 1 after init, 2 after init_start_menu, 3 after run_basic.
    int32_t api_state = 0;

    // The resource name of the basic script library.
    static constexpr const char* basic_library_path = "zolta_mruby/zolta_basic.rb";

private:
    bool define_classes();
    bool define_start_menu();
};

}  // namespace zlt::game_basic
