#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Text sprites: the text and font attributes of ZoltaCommonSprite and the
// measuring of the text in the sprite's source size, with the system font.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_text {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
