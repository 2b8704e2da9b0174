#include "game_basic/mruby_common/game_basic_mruby_common_scene_sprite.h"

namespace zlt::game_basic {

bool Game_basic_mruby_common_scene_sprite::init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene) {
    this->host = host;
    (void)scene;
    return true;
}

void Game_basic_mruby_common_scene_sprite::delete_all_sprites() {}

}  // namespace zlt::game_basic
