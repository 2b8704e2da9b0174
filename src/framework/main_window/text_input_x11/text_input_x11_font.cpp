/*
 * Measures and draws text one character at a time, taking for each the first open font that has
 * it. The list starts with the font matched to the pattern and grows with fallback fonts as
 * characters need them. Measuring and drawing share the same font choice and advances, so a
 * measured width agrees with what is drawn. The display must stay connected until close, which
 * hands the fonts back through it.
 */
#include "framework/main_window/text_input_x11/text_input_x11_font.h"

namespace zlt::framework {

const char* const Text_input_x11_font::pattern = "sans-serif:pixelsize=14";

Text_input_x11_font::~Text_input_x11_font() { close(); }

bool Text_input_x11_font::open(Display* new_display, int new_screen) {
    // Must come before the display is replaced, since fonts already open belong to the old one.
    close();
    display = new_display;
    screen = new_screen;
    match_pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (match_pattern == nullptr) return false;
    // Fontconfig expects both substitutions before a match; the completed pattern is kept for the
    // fallback search.
    FcConfigSubstitute(nullptr, match_pattern, FcMatchPattern);
    XftDefaultSubstitute(display, screen, match_pattern);
    FcResult result;
    FcPattern* matched = FcFontMatch(nullptr, match_pattern, &result);
    if (matched == nullptr) return false;
    XftFont* font = XftFontOpenPattern(display, matched);  // takes the pattern
    if (font == nullptr) {
        FcPatternDestroy(matched);
        return false;
    }
    fonts.push_back(font);
    return true;
}

void Text_input_x11_font::close() {
    for (XftFont* font : fonts) XftFontClose(display, font);
    fonts.clear();
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    sorted = nullptr;
    sorted_tried.clear();
    if (match_pattern != nullptr) FcPatternDestroy(match_pattern);
    match_pattern = nullptr;
}

// Only the first font sets the line height, so fallback fonts don't change it.
int Text_input_x11_font::get_height() const { return fonts.empty() ? 0 : fonts[0]->ascent + fonts[0]->descent; }

int Text_input_x11_font::get_ascent() const { return fonts.empty() ? 0 : fonts[0]->ascent; }

// Returns null only when no font is open.
XftFont* Text_input_x11_font::font_for(char32_t c) {
    if (fonts.empty()) return nullptr;
    for (XftFont* font : fonts)
        if (XftCharExists(display, font, c)) return font;
    if (sorted == nullptr) {
        FcResult result;
        // The sorted list is fetched once, when a character is first missing from the open fonts,
        // and kept until close.
        sorted = FcFontSort(nullptr, match_pattern, FcTrue, nullptr, &result);
        if (sorted == nullptr) return fonts[0];
        sorted_tried.assign(sorted->nfont, false);
    }
    for (int i = 0; i < sorted->nfont; ++i) {
        if (sorted_tried[i]) continue;
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, c))
            continue;
        // Marked before opening, so a font that fails isn't tried again for every character and
        // one that opens isn't added twice.
        sorted_tried[i] = true;
        FcPattern* prepared = FcFontRenderPrepare(nullptr, match_pattern, sorted->fonts[i]);
        if (prepared == nullptr) continue;
        XftFont* font = XftFontOpenPattern(display, prepared);  // takes the pattern
        if (font == nullptr) {
            FcPatternDestroy(prepared);
            continue;
        }
        fonts.push_back(font);
        // The opened font is asked again; if it lacks the character after all, it stays in the
        // list and the search goes on.
        if (XftCharExists(display, font, c)) return font;
    }
    // Nothing has it: the matched font draws its missing-glyph box.
    return fonts[0];
}

int Text_input_x11_font::get_width(const char32_t* text, size_t count) {
    int width = 0;
    for (size_t i = 0; i < count; ++i) {
        // Control characters, such as a line feed, take no width here and are skipped in draw as
        // well.
        if (text[i] < 0x20) continue;
        XftFont* font = font_for(text[i]);
        if (font == nullptr) return width;
        FcChar32 c = text[i];
        XGlyphInfo extents;
        XftTextExtents32(display, font, &c, 1, &extents);
        width += extents.xOff;
    }
    return width;
}

void Text_input_x11_font::draw(XftDraw* draw, const XftColor& color, int x, int y, const char32_t* text,
                               size_t count) {
    if (fonts.empty()) return;
    // The given y is the top of the line, and all fonts share one baseline: y 20 with an ascent of
    // 13 draws at 33.
    const int baseline = y + fonts[0]->ascent;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < 0x20) continue;
        XftFont* font = font_for(text[i]);
        FcChar32 c = text[i];
        XGlyphInfo extents;
        XftTextExtents32(display, font, &c, 1, &extents);
        XftDrawString32(draw, &color, font, x, baseline, &c, 1);
        x += extents.xOff;
    }
}

}  // namespace zlt::framework
