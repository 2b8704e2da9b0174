#include "game_basic/mruby_common/game_basic_mruby_common_timer.h"

namespace zlt::game_basic {

bool Game_basic_mruby_common_timer::init(Game_basic_object_mruby* host) {
    this->host = host;
    return true;
}

}  // namespace zlt::game_basic
