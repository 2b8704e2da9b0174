/*
 * Finds the system font and its fallbacks through fontconfig, opens their FreeType faces on
 * demand, and measures and draws characters with them. The first is_ready or set_cell_height fills
 * the face list; get_glyph then picks a face for each character and caches the choice with its
 * advance, for measuring and drawing alike. A face takes on the current cell height when get_face
 * hands it out. Apart from clear, the methods lock nothing and rely on the caller holding the
 * mutex.
 */
#include "font/font_freetype.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::font {

// One candidate font file. Its face is opened when first needed, and `tried` remembers a failure
// too, so a bad file is not opened again. `size` lets each face catch up with the cell height
// separately.
struct Font_freetype::Face {
    std::string file;
    int index = 0;
    FcCharSet* charset = nullptr;  // owned by the font set; null for the match
    FT_Face face = nullptr;
    int tried = 0;
    int size = 0;  // cell height the face is set to
};

namespace {

const char* const source_path = "font/font_freetype";

// Returns the path, empty when the pattern has none. The string belongs to the pattern, so it is
// copied before the caller destroys that.
std::string pattern_file(FcPattern* pattern, int& index) {
    FcChar8* file = nullptr;
    index = 0;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return std::string();
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    return reinterpret_cast<const char*>(file);
}

// The most any of the characters reaches above (or below) the baseline, in
// whole pixels as monochrome hinting places them.
int get_hinted_extent(FT_Face face, const char* characters, bool above) {
    int extent = 0;
    for (const char* c = characters; *c != 0; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_TARGET_MONO) != 0) continue;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        FT_Pos pixels = above ? metrics.horiBearingY : metrics.height - metrics.horiBearingY;
        // Metrics are in 1/64 pixel and rounded up: 65 becomes 2 pixels.
        extent = std::max(extent, static_cast<int>((pixels + 63) >> 6));
    }
    return extent;
}

}  // namespace

Font_freetype& Font_freetype::get_instance() {
    static Font_freetype instance;
    return instance;
}

Font_freetype::Font_freetype() = default;

Font_freetype::~Font_freetype() { clear(); }

// Takes the mutex itself. Faces are closed before the library that made them, and zeroing opened
// and cell_height makes the next use open the fonts and set the size afresh.
void Font_freetype::clear() {
    std::lock_guard<system::Mutex> hold(mutex);
    for (Face* face : faces) {
        if (face->face != nullptr) FT_Done_Face(face->face);
        delete face;
    }
    // Swapped, not cleared: emptied containers keep their storage.
    std::vector<Face*>().swap(faces);
    std::unordered_map<char32_t, Glyph>().swap(glyphs);
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    if (config != nullptr) FcConfigDestroy(config);
    if (library != nullptr) FT_Done_FreeType(library);
    fonts = nullptr;
    config = nullptr;
    library = nullptr;
    opened = 0;
    cell_height = 0;
    ascent = 0;
}

void Font_freetype::open() {
    // Set before anything can fail, so a failed attempt is not repeated until clear resets it.
    opened = 1;
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        system::Logger::log(system::Log_type::Error,
                            system::Logger_utility::debug_message("FT_Init_FreeType fail. ", source_path, __LINE__));
        return;
    }
    config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    // Added even without a match, so that slot 0 stays the primary font and fallbacks start at 1;
    // its empty path then makes get_face return null.
    Face* primary = new Face;
    if (match != nullptr) {
        primary->file = pattern_file(match, primary->index);
        FcPatternDestroy(match);
    }
    faces.push_back(primary);
    // Trimmed, so fonts that add no new characters are left out. The set is kept until clear
    // because the faces point to its charsets.
    fonts = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            Face* face = new Face;
            face->file = pattern_file(fonts->fonts[i], face->index);
            FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &face->charset);
            faces.push_back(face);
        }
    }
    FcPatternDestroy(pattern);
    if (get_face(0) == nullptr)
        system::Logger::log(system::Log_type::Error,
                            system::Logger_utility::debug_message("no system font. ", source_path, __LINE__));
}

bool Font_freetype::is_ready() {
    if (opened == 0) open();
    return get_face(0) != nullptr;
}

Font_freetype::Face* Font_freetype::get_face(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= faces.size()) return nullptr;
    Face* face = faces[static_cast<size_t>(slot)];
    if (face->tried == 0) {
        face->tried = 1;
        if (!face->file.empty() && FT_New_Face(library, face->file.c_str(), face->index, &face->face) != 0)
            face->face = nullptr;
    }
    if (face->face == nullptr) return nullptr;
    // Resizes a face not used since the height changed. Nothing is requested while no height is
    // set, as when open probes slot 0.
    if (face->size != cell_height && cell_height > 0) {
        FT_Size_RequestRec request = {};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.height = static_cast<FT_Long>(cell_height) * 64;
        if (FT_Request_Size(face->face, &request) != 0 && face->face->num_fixed_sizes > 0)
            FT_Select_Size(face->face, 0);
        // Recorded even when the request failed, so it is not repeated for each glyph.
        face->size = cell_height;
    }
    return face;
}

void Font_freetype::set_cell_height(int height) {
    if (opened == 0) open();
    if (height == cell_height) return;
    cell_height = height;
    glyphs.clear();
    ascent = height;
    // Must follow the new cell_height: get_face resizes the face to it, and the hinted extents
    // below are measured at that size.
    Face* primary = get_face(0);
    if (primary == nullptr) return;
    FT_Face face = primary->face;
    // The descender is normally negative, so the span is the full cell: 1900 and -500 give 2400,
    // and a height of 24 puts the baseline at 19.
    long span = static_cast<long>(face->ascender) - face->descender;
    if (!FT_IS_SCALABLE(face) || span <= 0) {
        ascent = static_cast<int>(face->size->metrics.ascender / 64);
        return;
    }
    ascent = static_cast<int>(std::nearbyint(static_cast<double>(height) * face->ascender / span));
    // Glyphs such as "_" reach the font's descender line; where rounding puts
    // the baseline below its exact place and hinting snaps them a row lower,
    // they fall out of the cell entirely. Raise the baseline to keep them, but never so far
    // that ascenders lose their top row.
    const int depth = get_hinted_extent(face, "_|gjpqy", false);
    // With height 24, ascent 19 and depth 6 the baseline moves to 18, unless the tall letters need
    // 19.
    if (ascent + depth > height) ascent = std::max(height - depth, get_hinted_extent(face, "bdfhklM", true));
}

const Font_freetype::Glyph& Font_freetype::get_glyph(char32_t c) {
    auto found = glyphs.find(c);
    if (found != glyphs.end()) return found->second;
    Glyph glyph;
    // Index 0 means the font lacks the character; if no fallback has it either, the primary font's
    // missing-glyph shape is used.
    if (Face* primary = get_face(0)) glyph.index = FT_Get_Char_Index(primary->face, c);
    if (glyph.index == 0) {
        for (size_t slot = 1; slot < faces.size(); ++slot) {
            Face* face = faces[slot];
            // The charset is asked first, so a fallback file is opened only when it claims the
            // character.
            if (face->charset == nullptr || !FcCharSetHasChar(face->charset, c)) continue;
            if (get_face(static_cast<int>(slot)) == nullptr) continue;
            unsigned index = FT_Get_Char_Index(face->face, c);
            if (index == 0) continue;
            glyph.face = static_cast<int>(slot);
            glyph.index = index;
            break;
        }
    }
    if (Face* face = get_face(glyph.face)) {
        // A failed load leaves the advance 0; otherwise it is rounded to whole pixels, 544/64 =
        // 8.5 giving 9.
        if (FT_Load_Glyph(face->face, glyph.index, FT_LOAD_TARGET_MONO) == 0)
            glyph.advance = static_cast<int>((face->face->glyph->advance.x + 32) >> 6);
    }
    return glyphs.emplace(c, glyph).first->second;
}

int Font_freetype::get_advance(char32_t c) {
    return get_glyph(c).advance;
}

// Clips each pixel to the buffer, which must hold w * h bytes. Pixels are set and never reset, so
// overlapping glyphs merge.
void Font_freetype::draw(const char32_t* text, size_t count, int x, int y, int kerning, std::vector<uint8_t>& coverage,
                         int w, int h) {
    long long pen = x;
    const long long baseline = static_cast<long long>(y) + ascent;
    for (size_t i = 0; i < count; ++i) {
        const Glyph& glyph = get_glyph(text[i]);
        Face* face = get_face(glyph.face);
        if (face != nullptr && pen < w &&
            FT_Load_Glyph(face->face, glyph.index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
            FT_GlyphSlot slot = face->face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            long long left = pen + slot->bitmap_left;
            long long top = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                long long py = top + row;
                if (py < 0 || py >= h) continue;
                // A negative pitch means the rows are stored bottom first.
                const unsigned char* line =
                    bitmap.pitch >= 0 ? bitmap.buffer + static_cast<size_t>(row) * bitmap.pitch
                                      : bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - row) * -bitmap.pitch;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    long long px = left + column;
                    if (px < 0 || px >= w) continue;
                    bool set;
                    switch (bitmap.pixel_mode) {
                    // The leftmost pixel is the highest bit: column 10 is bit 0x20 of byte 1.
                    case FT_PIXEL_MODE_MONO: set = (line[column >> 3] & (0x80 >> (column & 7))) != 0; break;
                    case FT_PIXEL_MODE_GRAY: set = line[column] >= 128; break;
                    case FT_PIXEL_MODE_BGRA: set = line[column * 4 + 3] >= 128; break;
                    default: set = false; break;
                    }
                    if (set) coverage[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)] = 1;
                }
            }
        }
        // Moves on even when the glyph was not drawn, by the same step the layout measured with.
        pen += static_cast<long long>(glyph.advance) + kerning;
    }
}

}  // namespace zlt::font
