#pragma once

struct RClass;
struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_scene;

// The scene methods that make and destroy sprites (add, delete, delete_all,
// event, each also on Object as scene_<name>) and the sprite tables.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_scene_sprite {
public:
    virtual ~Game_basic_mruby_common_scene_sprite() = default;
    // Makes ZoltaCommonTable's :sprite_table and :sprite_template_table, the
    // engine's root of the sprites' script values and the sprite pool.
    bool init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene);
    // Script thread: destroys every script sprite, as the scene's delete_all
    // does (a scene change calls it).
    void delete_all_sprites();

    Game_basic_object_mruby* host = nullptr;
    RObject* sprite_table = nullptr;
    RObject* sprite_template_table = nullptr;
    // A Hash no script reaches: each sprite's script values by id, from its
    // creation to its removal.
    RObject* roots = nullptr;
    RClass* sprite_class = nullptr;
};

}  // namespace zlt::game_basic
