/*
 * Turns UTF-8 text into an RGBA bitmap, or into a size and the text that fits. Both paths decode
 * the text, then under the font's mutex set the cell height, lay the lines out and, for a bitmap,
 * draw them into a buffer of one coverage byte per pixel. The results are built after the lock is
 * released, from local data. Arguments out of range are clamped with a warning; without a usable
 * font or point size the layout stays empty and the size is zero.
 */
#include "font/font_device.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "font/code_point_utility.h"
#include "font/font_freetype.h"
#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::font {

namespace {

const char* const source_path = "font/font_device";

void warn(const char* text, int line) {
    system::Logger::log(system::Log_type::Warn, system::Logger_utility::debug_message(text, source_path, line));
}

// Ties to even; NaN counts as below the range.
bool round_in(float value, int low, int high, int& out) {
    // Negated so that NaN, which fails the comparison, takes this branch and never reaches the
    // cast to int.
    if (!(value >= static_cast<float>(low))) {
        out = low;
        return false;
    }
    if (value > static_cast<float>(high)) {
        out = high;
        return false;
    }
    out = static_cast<int>(std::nearbyint(value));
    return true;
}

bool clamp(int& value, int low, int high) {
    if (value < low) {
        value = low;
        return false;
    }
    if (value > high) {
        value = high;
        return false;
    }
    return true;
}

}  // namespace

Font_device::~Font_device() = default;

int Font_device::get_line_height(float point_size) {
    int height = 0;
    // 0.5 rounds to 0 and is refused, while 0.6 passes and round_in lifts it to 1. Large sizes are
    // clamped, so 5000 gives 4096.
    if (!(std::nearbyint(point_size) >= 1.0f)) return 0;
    round_in(point_size, 1, max_side, height);
    return height;
}

int Font_device::lay_out(Font_metric& metric, graphics::Rect<int>& area, const std::u32string& text,
                         float point_size, float interline_spacing, float kerning, Font_layout& layout) {
    // Emptied first, so the early return below leaves no lines or size from an earlier run.
    layout.lines.clear();
    layout.width = layout.height = 0;
    bool in_range = clamp(area.x, -max_side, max_side);
    // The call stands before && so that every side is clamped even after an earlier one was out of
    // range.
    in_range = clamp(area.y, -max_side, max_side) && in_range;
    in_range = clamp(area.width, 0, max_side) && in_range;
    in_range = clamp(area.height, 0, max_side) && in_range;
    if (!in_range) warn("text area out of range, clamped. ", __LINE__);
    int spacing = 0, extra = 0;
    in_range = round_in(interline_spacing, 0, max_side, spacing);
    in_range = round_in(kerning, 0, max_side, extra) && in_range;
    if (!in_range) warn("text spacing out of range, clamped. ", __LINE__);
    int line_height = get_line_height(point_size);
    if (line_height == 0) {
        warn("point size out of range, nothing drawn. ", __LINE__);
        return extra;
    }
    // Compared after rounding: 4096.4 becomes 4096 and earns no warning.
    if (std::nearbyint(point_size) > static_cast<float>(max_side)) warn("point size out of range, clamped. ", __LINE__);
    layout.run(metric, area.x, area.y, area.width, area.height, text, line_height, spacing, extra);
    return extra;
}

int Font_device::draw_to_bmp(framework::Main_window*, const graphics::Rect<int>& area, const std::string& text,
                             float point_size, graphics::Color<unsigned char> color, graphics::Bitmap& bitmap,
                             const float& interline_spacing, const float& kerning) {
    std::u32string characters;
    Code_point_utility::to_code_points(text, characters);
    // lay_out clamps its area in place, so it gets a copy. The coverage buffer must be sized from
    // the clamped copy, which bounds it to 4096 x 4096 bytes.
    graphics::Rect<int> box = area;
    Font_layout layout;
    std::vector<uint8_t> coverage;
    Font_freetype& font = Font_freetype::get_instance();
    {
        // Held from setting the height to the last glyph; otherwise another thread could change
        // the shared cell height between measuring and drawing.
        std::lock_guard<system::Mutex> lock(font.get_mutex());
        if (font.is_ready()) {
            font.set_cell_height(get_line_height(point_size));
            int extra = lay_out(font, box, characters, point_size, interline_spacing, kerning, layout);
            if (!layout.lines.empty()) {
                coverage.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
                for (const Font_layout::Line& line : layout.lines)
                    font.draw(characters.data() + line.begin, line.count, box.x, line.y, extra, coverage, box.width,
                              box.height);
            }
        }
    }
    // Both are 0 when no line was laid out, which makes the bitmap empty.
    const int w = layout.width, h = layout.height;
    bitmap.format = 1;
    bitmap.width = w;
    bitmap.height = h;
    bitmap.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    unsigned char* out = bitmap.pixels.data();
    for (int j = 0; j < h; ++j) {
        // Coverage rows run from the top; bitmap row 0 is the bottom row of the used area.
        const uint8_t* row = coverage.data() + static_cast<size_t>(h - 1 - j) * static_cast<size_t>(box.width);
        // With x = 10 and a box 100 wide, a wrapped layout is 110 wide; columns 100 to 109 then
        // have no coverage byte to read.
        for (int i = 0; i < w; ++i, out += 4) {
            out[0] = color.r;
            out[1] = color.g;
            out[2] = color.b;
            // A wrapped width can reach past the drawing area when x > 0.
            out[3] = i < box.width && row[i] != 0 ? color.a : 0;
        }
    }
    return 0;
}

int Font_device::get_text_draw_size(framework::Main_window*, const graphics::Rect<int>& area,
                                    const std::string& text, float point_size, const float& interline_spacing,
                                    const float& kerning, math::Vector2_template<int>& size, std::string& fitting_text) {
    std::u32string characters;
    Code_point_utility::to_code_points(text, characters);
    graphics::Rect<int> box = area;
    Font_layout layout;
    Font_freetype& font = Font_freetype::get_instance();
    {
        std::lock_guard<system::Mutex> lock(font.get_mutex());
        if (font.is_ready()) {
            // The same steps as in draw_to_bmp, so equal arguments measure the size of the bitmap
            // that would be drawn.
            font.set_cell_height(get_line_height(point_size));
            lay_out(font, box, characters, point_size, interline_spacing, kerning, layout);
        }
    }
    size.x = layout.width;
    size.y = layout.height;
    std::u32string fitting;
    layout.append_fitting_text(characters, fitting);
    Code_point_utility::append_utf8(fitting, fitting_text);
    return 0;
}

}  // namespace zlt::font
