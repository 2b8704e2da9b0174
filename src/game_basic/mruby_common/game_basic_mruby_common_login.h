#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// ZoltaCommonLogin for system projects (the game object's @login): log in to
// the service and wait for the answer, ask for the login, log out; a thin
// layer over the "login" runtime object.
// Its init_start_menu runs as a script job inside the API root's protection;
// its methods run on the script thread.
class Game_basic_mruby_common_login {
public:
    static bool init_start_menu(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
