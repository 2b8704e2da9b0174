#include "game_basic/mruby_common/game_basic_mruby_common_game_file.h"

namespace zlt::game_basic {

bool Game_basic_mruby_common_game_file::init_always(Game_basic_object_mruby* host) {
    this->host = host;
    return true;
}

bool Game_basic_mruby_common_game_file::init_start_menu(Game_basic_object_mruby* host) {
    this->host = host;
    return true;
}

}  // namespace zlt::game_basic
