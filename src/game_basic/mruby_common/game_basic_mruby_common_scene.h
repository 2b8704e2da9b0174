#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Scenes: definition, change, loading and on_init blocks per scene, texture
// sizes. Makes the sprite command table the sprite methods build command
// lists with.
// Its init runs inside the API root's protection on the main thread; its
// methods, call-backs and checks run on the script thread.
class Game_basic_mruby_common_scene {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
