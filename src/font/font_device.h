#pragma once
#include <string>

#include "font/font_layout.h"
#include "font/font_metric.h"
#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "graphics/rect.h"
#include "math/vector2.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::font {

// Lays UTF-8 text out in an area and draws it with the system font into an
// RGBA bitmap (row 0 the bottom row; the colour everywhere, its alpha only
// where a glyph pixel is set). Safe to use from several threads at once.
class Font_device {
public:
    // Scripts choose point sizes and areas; nothing beyond this on a side.
    static constexpr int max_side = 4096;

    virtual ~Font_device();

    // The main window is not used. Returns 0.
    int draw_to_bmp(framework::Main_window* main_window, const graphics::Rect<int>& area, const std::string& text,
                    float point_size, graphics::Color<unsigned char> color, graphics::Bitmap& bitmap,
                    const float& interline_spacing, const float& kerning);
    // Writes the used size and appends the part of the text that fits. Returns 0.
    int get_text_draw_size(framework::Main_window* main_window, const graphics::Rect<int>& area,
                           const std::string& text, float point_size, const float& interline_spacing,
                           const float& kerning, math::Vector2_template<int>& size, std::string& fitting_text);

    // The layout both operations share, on any metric: rounds and clamps the
    // arguments, then lays out. The area is clamped in place; returns the
    // rounded kerning.
    static int lay_out(Font_metric& metric, graphics::Rect<int>& area, const std::u32string& text, float point_size,
                       float interline_spacing, float kerning, Font_layout& layout);
    // The cell height a point size gives; 0 when it is out of range.
    static int get_line_height(float point_size);
};

}  // namespace zlt::font
