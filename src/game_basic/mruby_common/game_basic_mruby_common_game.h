#pragma once
#include <json/json.h>

#include <set>
#include <string>

struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_root_scene;

// The game object (ZoltaCommonGame, also ZoltaCommonTable[:game_value]) and
// its methods: the start-up protocol of loading and on_init blocks, the
// project switch, require_code, the debug switches and a few queries. The
// error handler it installs sends the player back to the start menu.
// Its init runs inside the API root's protection on the main thread; its
// methods, call-backs and checks run on the script thread.
class Game_basic_mruby_common_game {
public:
    virtual ~Game_basic_mruby_common_game() = default;
    bool init(Game_basic_object_mruby* host);

    // Any thread: queues the switch to `project` with `argument` for the
    // main thread, which stores both in the global data and restarts the
    // project player.
    static void queue_change(Game_basic_root_scene* root, const Json::Value& project, const Json::Value& argument);
    // Main thread.
    static void change_scene(Game_basic_root_scene* root, const Json::Value& next_project,
                             const Json::Value& next_project_arg);

    Game_basic_object_mruby* host = nullptr;
    // Rooted for the interpreter's life: scripts can overwrite the table.
    RObject* game_value = nullptr;
    RObject* game_events = nullptr;
    RObject* game_loading_events = nullptr;
    // Tells apart waiting on_init checks of one project (they share a key).
    unsigned on_init_serial = 0;
    // Codes being run by require_code: one that comes round again includes itself.
    std::set<std::string> requiring;
};

}  // namespace zlt::game_basic
