#pragma once
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

namespace zlt::framework {

// The dialog's font through Xft: fontconfig's match for the pattern, with the
// fonts of its sort order opened on demand for characters the match lacks
// (Japanese in a Latin font). Belongs to one connection and its thread.
class Text_input_x11_font {
public:
    // The dialog's face and size.
    static const char* const pattern;

    Text_input_x11_font() = default;
    ~Text_input_x11_font();
    Text_input_x11_font(const Text_input_x11_font&) = delete;
    Text_input_x11_font& operator=(const Text_input_x11_font&) = delete;

    bool open(Display* display, int screen);
    void close();
    // Ascent plus descent of the matched font: the height of a line of text.
    int get_height() const;
    int get_ascent() const;
    int get_width(const char32_t* text, size_t count);
    // Draws one line with its top at y.
    void draw(XftDraw* draw, const XftColor& color, int x, int y, const char32_t* text, size_t count);

private:
    XftFont* font_for(char32_t c);

    Display* display = nullptr;
    int screen = 0;
    FcPattern* match_pattern = nullptr;
    FcFontSet* sorted = nullptr;
    std::vector<XftFont*> fonts;
    std::vector<bool> sorted_tried;
};

}  // namespace zlt::framework
