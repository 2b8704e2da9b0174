#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// ZoltaCommonScene (each of its methods but show_text_input also on Object,
// some as scene_<name>): definition, change, loading and on_init blocks per
// scene, texture sizes; the sprites of a scene: making (through
// Game_basic_mruby_common_sprite_add), deleting and their events; the
// sprites found by name: placement, data, commands; text input (through
// Game_basic_mruby_common_text_input). Makes the sprite command table the
// sprite methods build command lists with.
// Its init runs inside the API root's protection on the main thread; its
// methods, call-backs and checks run on the script thread.
class Game_basic_mruby_common_scene {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
