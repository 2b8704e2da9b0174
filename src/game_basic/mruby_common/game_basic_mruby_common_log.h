#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// The script logger.
// Its init runs inside the API root's protection (init and init_always on the main
// thread, init_start_menu as a script job); its methods run on the script thread.
class Game_basic_mruby_common_log {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
