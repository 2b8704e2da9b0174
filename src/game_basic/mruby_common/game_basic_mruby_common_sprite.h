#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Sprite placement, appearance, hierarchy, vertex, data and command methods
// of ZoltaCommonSprite, and those that find a sprite by name (on
// ZoltaCommonScene and Object). Each finds its sprite through its id in the
// sprite pool and only while the record's behaviour holds that very object.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_sprite {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
