#pragma once
#include <string>

#include "math/vector2.h"

namespace zlt::game_basic {

class Game_basic_object_sprite_info;

// Text sprites: the measuring of a sprite's text in its source size with
// the system font, as the text texture lays it out (ZoltaCommonSprite's
// get_text_draw_size and get_text_draw_target).
class Game_basic_mruby_common_text {
public:
    // The laid-out text's size and the part of the text that fits.
    static void measure(const Game_basic_object_sprite_info& info, math::Vector2_template<int>& size,
                        std::string& fitting);
};

}  // namespace zlt::game_basic
