#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// A sprite's collision and touch shapes: ZoltaCommonSprite#collision.
// Its init runs inside the API root's protection on the main thread; its
// method runs on the script thread.
class Game_basic_mruby_common_sprite_collision {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
