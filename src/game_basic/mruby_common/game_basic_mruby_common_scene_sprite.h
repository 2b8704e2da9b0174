#pragma once
#include <memory>

struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_scene;
class Game_basic_mruby_common_sprite_context;

// The scene methods that make and destroy sprites (add, delete, delete_all,
// event, each also on Object as scene_<name>) and the sprite tables.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_scene_sprite {
public:
    Game_basic_mruby_common_scene_sprite();
    virtual ~Game_basic_mruby_common_scene_sprite();
    // Makes ZoltaCommonTable's :sprite_table and :sprite_template_table, the
    // sprite pool and the context the sprite methods share (the host points
    // at it; it holds the engine's root of the sprites' script values).
    bool init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene);
    // Script thread: destroys every script sprite, as the scene's delete_all
    // does (a scene change calls it).
    void delete_all_sprites();

    Game_basic_object_mruby* host = nullptr;
    RObject* sprite_table = nullptr;
    RObject* sprite_template_table = nullptr;
    std::unique_ptr<Game_basic_mruby_common_sprite_context> context;
};

}  // namespace zlt::game_basic
