#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/font_metric.h"
#include "system/mutex.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct _FcFontSet;
struct _FcConfig;

namespace zlt::font {

// The system font: fontconfig's match for "sans-serif", with the fonts of its
// sort order as fallbacks for characters the match lacks, rendered by
// FreeType without antialiasing. One instance serves every thread; callers
// hold get_mutex() across set_cell_height and the measuring and drawing that
// follow it.
class Font_freetype : public Font_metric {
public:
    static Font_freetype& get_instance();

    Font_freetype();
    ~Font_freetype() override;
    Font_freetype(const Font_freetype&) = delete;
    Font_freetype& operator=(const Font_freetype&) = delete;

    system::Mutex& get_mutex() { return mutex; }
    // Closes every font and drops the glyph cache; the next use opens them
    // again. The program calls it at shutdown, before the allocation summary.
    void clear();
    // False (and logged once) when no font could be opened.
    bool is_ready();
    // The cell (ascender plus descender) becomes `height` pixels.
    void set_cell_height(int height);
    int get_advance(char32_t c) override;
    // Draws the characters with the cell's top-left corner at (x, y) into a
    // top-down coverage buffer of w x h bytes (1 where a glyph pixel is set).
    void draw(const char32_t* text, size_t count, int x, int y, int kerning, std::vector<uint8_t>& coverage, int w,
              int h);

private:
    struct Face;
    struct Glyph {
        int face = 0;
        unsigned index = 0;
        int advance = 0;
    };

    void open();
    Face* get_face(int slot);
    const Glyph& get_glyph(char32_t c);

    system::Mutex mutex;
    int opened = 0;
    FT_LibraryRec_* library = nullptr;
    _FcConfig* config = nullptr;
    _FcFontSet* fonts = nullptr;  // the fallbacks, in fontconfig's sort order
    std::vector<Face*> faces; // slot 0 the match, then one per fallback (opened lazily)
    int cell_height = 0;
    int ascent = 0;
    std::unordered_map<char32_t, Glyph> glyphs;  // for the current cell height
};

}  // namespace zlt::font
