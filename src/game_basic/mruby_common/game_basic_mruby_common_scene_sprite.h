#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// The scene methods that make and destroy sprites (add, delete, delete_all,
// event, each also on Object as scene_<name>) and the sprite tables.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_scene_sprite {
public:
    // Makes ZoltaCommonTable's :sprite_table and :sprite_template_table, the
    // sprite pool and the context the sprite methods share (it holds the
    // engine's root of the sprites' script values).
    static bool init(Game_basic_mruby_common_state& state);
    // Script thread: destroys every script sprite, as the scene's delete_all
    // does (a scene change calls it).
    static void delete_all_sprites(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
