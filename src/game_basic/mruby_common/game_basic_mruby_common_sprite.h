#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// ZoltaCommonSprite: placement and appearance, hierarchy, vertices, data,
// events and command lists, the collision and touch shapes, and the text
// and font attributes. Each method finds its sprite through its id in the
// sprite pool and only while the record's behaviour holds that very object
// (Game_basic_mruby_common_sprite_utility::live_receiver).
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_sprite {
public:
    // Makes ZoltaCommonTable's :sprite_table and :sprite_template_table, the
    // sprite pool and the sprite context (which holds the engine's root of
    // the sprites' script values), and defines the methods.
    static bool init(Game_basic_mruby_common_state& state);
    // Script thread: destroys every script sprite, as the scene's delete_all
    // does (a scene change calls it).
    static void delete_all_sprites(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
