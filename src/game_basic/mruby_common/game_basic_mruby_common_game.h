#pragma once
#include <json/json.h>

namespace zlt::game_basic {

class Game_basic_mruby_common_state;
class Game_basic_root_scene;

// The game object (ZoltaCommonGame, also ZoltaCommonTable[:game_value]) and
// its methods: the start-up protocol of loading and on_init blocks, the
// project switch, require_code, load_wait, the debug switches, the
// environment and a few queries; for the start menu the readme, the start
// project and the project lists (Game_basic_mruby_common_project). The
// error handler it installs sends the player back to the start menu.
// Its init runs inside the API root's protection on the main thread; its
// methods, call-backs and checks run on the script thread.
class Game_basic_mruby_common_game {
public:
    static bool init(Game_basic_mruby_common_state& state);
    // The start menu's methods. Script thread (a job), inside the API root's protection.
    static bool init_start_menu(Game_basic_mruby_common_state& state);

    // Any thread: queues the switch to `project` with `argument` for the
    // main thread, which stores both in the global data and restarts the
    // project player.
    static void queue_change(Game_basic_root_scene* root, const Json::Value& project, const Json::Value& argument);
    // Main thread.
    static void change_scene(Game_basic_root_scene* root, const Json::Value& next_project,
                             const Json::Value& next_project_arg);
};

}  // namespace zlt::game_basic
