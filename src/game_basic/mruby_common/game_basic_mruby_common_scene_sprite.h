#pragma once

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_scene;

// The scene methods that make and destroy sprites (add, delete, delete_all, event) and the sprite tables.
// Its init runs inside the API root's protection (init and init_always on the main
// thread, init_start_menu as a script job); its methods run on the script thread.
class Game_basic_mruby_common_scene_sprite {
public:
    virtual ~Game_basic_mruby_common_scene_sprite() = default;
    bool init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene);
    // Script thread: destroys every script sprite, as the scene's delete_all
    // does (a scene change calls it).
    void delete_all_sprites();

    Game_basic_object_mruby* host = nullptr;
};

}  // namespace zlt::game_basic
