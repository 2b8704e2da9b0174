#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Save data (the loader's save_data and load_data, the game's load_wait)
// and, for the start menu, the readme text.
// Its inits run inside the API root's protection (init_always on the main
// thread, init_start_menu as a script job); its methods run on the script
// thread.
class Game_basic_mruby_common_game_file {
public:
    static bool init_always(Game_basic_mruby_common_state& state);
    static bool init_start_menu(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
