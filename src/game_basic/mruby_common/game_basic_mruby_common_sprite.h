#pragma once

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_scene;

// Sprite placement, appearance, hierarchy, data and command methods.
// Its init runs inside the API root's protection (init and init_always on the main
// thread, init_start_menu as a script job); its methods run on the script thread.
class Game_basic_mruby_common_sprite {
public:
    virtual ~Game_basic_mruby_common_sprite() = default;
    bool init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene);

    Game_basic_object_mruby* host = nullptr;
};

}  // namespace zlt::game_basic
