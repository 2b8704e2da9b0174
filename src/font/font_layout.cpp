/*
 * Breaks text into lines inside an area and records each line's range and top, plus the used size.
 * run rebuilds all results; append_fitting_text reads those lines back and needs the same text
 * that run was given.
 */
#include "font/font_layout.h"

#include <algorithm>

namespace zlt::font {

void Font_layout::run(Font_metric& metric, int x, int y, int w, int h, const std::u32string& text, int line_height,
                      int spacing, int kerning) {
    lines.clear();
    width = 0;
    height = 0;
    const long long limit = static_cast<long long>(x) + w;
    if (limit <= 0) return;
    const size_t end = text.size();
    const long long l = line_height, s = spacing;
    size_t current = 0;
    for (long long n = 0;; ++n) {
        // Spacing counts between lines only: with line height 20 and spacing 5, a height of 70
        // holds three lines (20, 45, 70) and refuses a fourth at 95.
        if (h < (n + 1) * l + n * s) break;
        Line line;
        line.begin = current;
        line.y = static_cast<int>(y + n * (l + s));
        long long extent = 0;
        long long last_width = 0;  // advance plus spacing of the line's last character
        for (;;) {
            bool at_end = current == end;
            bool at_feed = !at_end && text[current] == line_feed;
            // With limit 25 and advances of 10 the extent grows 10, 20, 30; the third character
            // then moves to the next line and the width becomes 25.
            if (extent < limit) {
                if (!at_end && !at_feed) {
                    last_width = static_cast<long long>(metric.get_advance(text[current])) + kerning;
                    extent += last_width;
                    ++line.count;
                    ++current;
                    continue;
                }
                width = static_cast<int>(std::max<long long>(width, extent));
                break;
            }
            width = static_cast<int>(limit);
            // Before the end or a line feed the character that reached the limit stays on its
            // line.
            if (at_end || at_feed) break;
            // The character that reached the limit begins the next line; a line
            // keeps its only character, or a glyph wider than the area would
            // yield empty lines until the height runs out.
            if (line.count > 1) {
                --line.count;
                --current;
                extent -= last_width;
            }
            break;
        }
        // Taken before the line feed is consumed, so a text ending in one still gets an empty last
        // line if the height allows.
        bool at_end = current == end;
        if (!at_end && text[current] == line_feed) {
            line.ended_by_line_feed = 1;
            ++current;
        }
        lines.push_back(line);
        if (at_end) break;
    }
    if (!lines.empty()) {
        long long count = static_cast<long long>(lines.size());
        height = static_cast<int>(count * l + (count - 1) * s);
    } else {
        width = 0;
    }
}

void Font_layout::append_fitting_text(const std::u32string& text, std::u32string& out) const {
    for (const Line& line : lines) {
        // Wrapped lines add no line feed, so the appended part is a prefix of the text.
        out.append(text, line.begin, line.count);
        if (line.ended_by_line_feed != 0) out.push_back(line_feed);
    }
}

}  // namespace zlt::font
