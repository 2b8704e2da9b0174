#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// ZoltaCommonConfig for system projects (the game object's @config): the
// local mode, kept in the global data ("local_mode", which outlives the
// project) and given to the "download" object, which then skips every
// download from the web.
// Its init_start_menu runs as a script job inside the API root's protection;
// its methods run on the script thread.
class Game_basic_mruby_common_config {
public:
    static bool init_start_menu(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
