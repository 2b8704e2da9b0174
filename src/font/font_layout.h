#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "font/font_metric.h"

namespace zlt::font {

// Lays a text out line by line in an area: a line takes characters while its
// extent stays below x + w, a line feed ends a line, and lines stop where the
// next one would not fit in h. Shared by measuring and drawing.
class Font_layout {
public:
    static constexpr char32_t line_feed = U'\n';

    struct Line {
        size_t begin = 0;   // index of the first character in the text
        size_t count = 0;   // characters on the line, the ending line feed not counted
        int y = 0;          // top of the line's cell in area pixels
        int ended_by_line_feed = 0;
    };

    // line_height >= 1, spacing and kerning >= 0, all already clamped.
    void run(Font_metric& metric, int x, int y, int w, int h, const std::u32string& text, int line_height,
             int spacing, int kerning);
    // Every character placed on a line, with the line feeds that ended lines.
    void append_fitting_text(const std::u32string& text, std::u32string& out) const;

    std::vector<Line> lines;
    int width = 0;
    int height = 0;
};

}  // namespace zlt::font
