/*
 * Lays out a sprite's text with the font device, using the point size, line spacing and kerning of
 * the sprite's record, and returns the results through the two reference parameters.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_text.h"

#include "font/font_device.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "math/float_utility.h"

namespace zlt::game_basic {

void Game_basic_mruby_common_text::measure(const Game_basic_object_sprite_info& info,
                                           math::Vector2_template<int>& size, std::string& fitting) {
    // The box starts at the origin and holds whole numbers, so a fractional part of the source
    // size never reaches the layout.
    const graphics::Rect<int> box(0, 0, math::Float_utility::truncate(info.source_size.x),
                                  math::Float_utility::truncate(info.source_size.y));
    font::Font_device device;
    device.get_text_draw_size(nullptr, box, info.text, static_cast<float>(info.font_point_size),
                              static_cast<float>(info.font_interline_spacing), static_cast<float>(info.font_kerning),
                              size, fitting);
}

}  // namespace zlt::game_basic
