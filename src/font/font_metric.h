#pragma once

namespace zlt::font {

// What the layout needs to know of a font: the advance of each character in
// whole pixels. The layout adds the character extra spacing itself.
class Font_metric {
public:
    virtual ~Font_metric() = default;
    virtual int get_advance(char32_t c) = 0;
};

}  // namespace zlt::font
