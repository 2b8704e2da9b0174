#include "game_basic/mruby_common/game_basic_mruby_common_text.h"

namespace zlt::game_basic {

bool Game_basic_mruby_common_text::init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene) {
    this->host = host;
    (void)scene;
    return true;
}

}  // namespace zlt::game_basic
