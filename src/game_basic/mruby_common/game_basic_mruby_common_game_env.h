#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// The game environment: the Hash under ZoltaCommonTable[:env] that the
// game's env answers (the operating system, the player, their version).
class Game_basic_mruby_common_game_env {
public:
    // Main thread, inside the API root's protection.
    static bool init_always(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
