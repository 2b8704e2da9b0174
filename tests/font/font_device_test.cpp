/*
 * Checks the font device end to end, with real glyphs, by measuring text and drawing it into
 * bitmaps. The helpers make a new device for a call, pass a null first argument and expect status
 * 0, so tests share no device object. Measuring gives the pixel size and the part of the text that
 * fits; drawing gives four bytes a pixel, colour then alpha, with row 0 at the bottom. Since glyph
 * shapes depend on the font in use, the tests compare results with each other or with loose bounds
 * rather than with stored images.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "font/font_device.h"
#include "graphics/bitmap.h"

using zlt::font::Font_device;
using zlt::graphics::Bitmap;
using zlt::graphics::Color;
using zlt::graphics::Rect;

namespace {

const float no_spacing = 0.0f;

struct Measure {
    int w = 0, h = 0;
    std::string fits;
};

// A failed call is recorded as a test failure but does not stop the helper, so the caller still
// gets a Measure to compare.
Measure measure_at(const std::string& text, Rect<int> area, float point_size, float spacing = 0.0f,
                   float kerning = 0.0f) {
    Font_device device;
    zlt::math::Vector2_template<int> size;
    Measure m;
    EXPECT_EQ(device.get_text_draw_size(nullptr, area, text, point_size, spacing, kerning, size, m.fits), 0);
    m.w = size.x;
    m.h = size.y;
    return m;
}

Measure measure(const std::string& text, Rect<int> area, float spacing = 0.0f, float kerning = 0.0f) {
    return measure_at(text, area, 16.0f, spacing, kerning);
}

Bitmap draw(const std::string& text, Rect<int> area, Color<unsigned char> color = Color<unsigned char>(255, 255, 255, 255),
            float point_size = 16.0f) {
    Font_device device;
    Bitmap bitmap;
    EXPECT_EQ(device.draw_to_bmp(nullptr, area, text, point_size, color, bitmap, no_spacing, no_spacing), 0);
    return bitmap;
}

// Counts pixels with nonzero alpha in the rows from row_begin up to but not including row_end; a
// negative row_end stands for the height. Colour cannot be used, since it is also set where
// nothing is drawn.
int drawn_pixels(const Bitmap& bitmap, int row_begin = 0, int row_end = -1) {
    if (row_end < 0) row_end = bitmap.height;
    int count = 0;
    // Alpha is the fourth byte of a pixel: at width 10, row 2, column 3 it is byte (2 * 10 + 3) *
    // 4 + 3 = 95.
    for (int row = row_begin; row < row_end; ++row)
        for (int column = 0; column < bitmap.width; ++column)
            if (bitmap.pixels[(static_cast<size_t>(row) * bitmap.width + column) * 4 + 3] != 0) ++count;
    return count;
}

// The lowest drawn row (row 0 the bottom), or the height when nothing is drawn.
int lowest_drawn_row(const Bitmap& bitmap) {
    for (int row = 0; row < bitmap.height; ++row)
        if (drawn_pixels(bitmap, row, row + 1) != 0) return row;
    return bitmap.height;
}

}  // namespace

TEST(Font_device, Two_lines_are_two_cells_high_and_as_wide_as_the_wider_letter) {
    Rect<int> area(0, 0, 100, 100);
    Measure a = measure("A", area), b = measure("B", area), ab = measure("A\nB", area);
    EXPECT_GT(a.w, 0);
    EXPECT_EQ(a.h, 16);  // the point size is the cell height
    EXPECT_EQ(ab.h, 2 * a.h);
    EXPECT_EQ(ab.w, std::max(a.w, b.w));
    EXPECT_EQ(ab.fits, "A\nB");
}

TEST(Font_device, Wrapping_text_is_as_wide_as_the_area) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // A text that wraps reports the width of the area, not that of its longest line.
    Measure m = measure(text, Rect<int>(0, 0, 100, 200));
    EXPECT_EQ(m.w, 100);
    EXPECT_GT(m.h, 16);
    EXPECT_EQ(m.fits, text);  // every character once, wrapping adds none
}

TEST(Font_device, Trailing_line_feed_adds_a_line_and_spacing) {
    Measure m = measure("A\n", Rect<int>(0, 0, 100, 100), 4.0f);
    // The feed opens an empty second line that counts in full: 16 + 4 + 16 = 36.
    EXPECT_EQ(m.h, 2 * 16 + 4);
    EXPECT_EQ(m.fits, "A\n");
}

TEST(Font_device, Area_lower_than_a_line_gives_nothing) {
    Measure m = measure("A", Rect<int>(0, 0, 100, 15));
    EXPECT_EQ(m.w, 0);
    EXPECT_EQ(m.h, 0);
    EXPECT_EQ(m.fits, "");
    // Drawing nothing still succeeds, and the bitmap keeps its format with both sides 0, so
    // callers must cope with an empty pixel buffer.
    Bitmap bitmap = draw("A", Rect<int>(0, 0, 100, 15));
    EXPECT_EQ(bitmap.format, 1);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_TRUE(bitmap.pixels.empty());
}

TEST(Font_device, Cut_third_line_is_not_in_the_fitting_text) {
    // Two lines take 32 of the 40 pixels and a third would need 48. The feed after B belongs to
    // the second line and therefore stays.
    EXPECT_EQ(measure("A\nB\nC", Rect<int>(0, 0, 100, 40)).fits, "A\nB\n");
}

TEST(Font_device, Colour_everywhere_alpha_only_where_drawn) {
    Bitmap bitmap = draw("Ag", Rect<int>(0, 0, 100, 100), Color<unsigned char>(255, 0, 0, 128));
    Measure m = measure("Ag", Rect<int>(0, 0, 100, 100));
    ASSERT_EQ(bitmap.format, 1);
    ASSERT_EQ(bitmap.width, m.w);
    ASSERT_EQ(bitmap.height, m.h);
    // Must hold before the loop below, which reads four bytes at a time.
    ASSERT_EQ(bitmap.pixels.size(), static_cast<size_t>(m.w) * m.h * 4);
    int drawn = 0, clear = 0;
    for (size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        EXPECT_EQ(bitmap.pixels[i], 255);
        EXPECT_EQ(bitmap.pixels[i + 1], 0);
        EXPECT_EQ(bitmap.pixels[i + 2], 0);
        // Monochrome: no antialiased alpha in between.
        unsigned alpha = bitmap.pixels[i + 3];
        ASSERT_TRUE(alpha == 128 || alpha == 0) << alpha;
        (alpha == 128 ? drawn : clear)++;
    }
    // Loose bounds that hold across fonts: some ink is there, and the larger part of the cell
    // stays empty.
    EXPECT_GT(drawn, 20);
    EXPECT_GT(clear, drawn);
}

TEST(Font_device, Row_zero_is_the_bottom_row) {
    // "A" then an empty line: the letter sits in the upper cell, rows 16 to 31.
    Bitmap bitmap = draw("A\n", Rect<int>(0, 0, 100, 100));
    ASSERT_EQ(bitmap.height, 32);
    // The empty second line is the lower one, so it fills rows 0 to 15.
    EXPECT_EQ(drawn_pixels(bitmap, 0, 16), 0);
    EXPECT_GT(drawn_pixels(bitmap, 16, 32), 0);
}

TEST(Font_device, Japanese_text_draws_its_own_glyphs) {
    Rect<int> area(0, 0, 200, 50);
    // The escapes spell UTF-8 bytes, three to a character, so the test does not depend on the
    // encoding of the source file.
    Bitmap ni = draw("\xE6\x97\xA5", area);       // 日
    Bitmap hon = draw("\xE6\x9C\xAC", area);      // 本
    Bitmap kana = draw("\xE3\x81\x82", area);     // あ
    for (const Bitmap* bitmap : {&ni, &hon, &kana}) {
        ASSERT_GT(bitmap->width, 8);
        EXPECT_GT(drawn_pixels(*bitmap), 15);
    }
    // A missing glyph would draw the same box three times.
    EXPECT_NE(ni.pixels, hon.pixels);
    EXPECT_NE(hon.pixels, kana.pixels);
    Measure m = measure("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", area);
    // The fitting text comes back byte for byte, so no character was split or replaced on the way.
    EXPECT_EQ(m.fits, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(m.h, 16);
}

TEST(Font_device, Kerning_widens_every_character) {
    Rect<int> area(0, 0, 400, 100);
    int plain = measure("ABCD", area).w;
    // Kerning is added after the last character too: four characters give 4 * 3 = 12 more pixels,
    // not 9.
    EXPECT_EQ(measure("ABCD", area, 0.0f, 3.0f).w, plain + 4 * 3);
}

TEST(Font_device, Larger_point_size_draws_a_taller_cell) {
    Bitmap small = draw("A", Rect<int>(0, 0, 200, 200), Color<unsigned char>(0, 0, 0, 255), 16.0f);
    Bitmap large = draw("A", Rect<int>(0, 0, 200, 200), Color<unsigned char>(0, 0, 0, 255), 40.0f);
    EXPECT_EQ(small.height, 16);
    EXPECT_EQ(large.height, 40);
    // From 16 to 40 points the inked area grows by about 2.5 * 2.5 = 6.25, so a factor of 3 leaves
    // room for stroke widths rounded to whole pixels.
    EXPECT_GT(drawn_pixels(large), 3 * drawn_pixels(small));
}

TEST(Font_device, Threads_draw_at_once_with_the_same_result) {
    const std::string texts[3] = {"Hello, world", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text", "12345\n67890"};
    const float sizes[3] = {16.0f, 24.0f, 12.0f};
    // Drawn on one thread before the others start, as the reference for what they must reproduce.
    std::vector<unsigned char> expected[3];
    for (int i = 0; i < 3; ++i)
        expected[i] = draw(texts[i], Rect<int>(0, 0, 160, 80), Color<unsigned char>(1, 2, 3, 255), sizes[i]).pixels;
    // One counter for each thread, so they need no lock; they are read after the joins.
    int mismatches[3] = {0, 0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // The thread number is captured by value because the loop changes t while earlier threads
        // are already running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 60; ++round) {
                // Shifted by the thread number, so in the same round the three threads draw
                // different texts at different sizes, which would expose shared state being mixed
                // up. Over 60 rounds a thread draws each text 20 times.
                int i = (t + round) % 3;
                Bitmap bitmap = draw(texts[i], Rect<int>(0, 0, 160, 80), Color<unsigned char>(1, 2, 3, 255), sizes[i]);
                if (bitmap.pixels != expected[i]) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches[0] + mismatches[1] + mismatches[2], 0);
}

// "a" and "b" sit on the baseline, so whatever "a_b" draws below the lowest
// row of "a" is the underscore. At 17 and 22 points it used to fall a row
// below the cell and vanish.
TEST(Font_device, Underscore_and_descenders_are_drawn_below_the_baseline) {
    const Rect<int> area(0, 0, 300, 100);
    const Color<unsigned char> white(255, 255, 255, 255);
    for (float size : {12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f, 20.0f, 22.0f, 24.0f, 37.0f}) {
        SCOPED_TRACE(size);
        // Row 0 is the bottom, so the lowest drawn row of "a" also tells how many rows lie below
        // the baseline.
        const int baseline = lowest_drawn_row(draw("a", area, white, size));
        ASSERT_GT(baseline, 1);
        ASSERT_LT(baseline, static_cast<int>(size));
        // Used as a yardstick: the underscore need not fill its whole advance, but at least half
        // of it must be inked.
        const int underscore_width = measure_at("_", area, size).w;
        Bitmap underscored = draw("a_b", area, white, size);
        ASSERT_EQ(underscored.height, static_cast<int>(size));
        // The control: without the underscore those rows are empty, so ink found there below comes
        // from the underscore alone.
        EXPECT_EQ(drawn_pixels(draw("ab", area, white, size), 0, baseline), 0);
        EXPECT_GE(drawn_pixels(underscored, 0, baseline), underscore_width / 2);
        // A bitmap without ink would give its height as the lowest row, which lies above the
        // baseline, so a vanished glyph fails here as well.
        for (const char* descending : {"ag", "aj", "ap", "aq", "ay", "gjpqy_"}) {
            SCOPED_TRACE(descending);
            Bitmap bitmap = draw(descending, area, white, size);
            EXPECT_LE(lowest_drawn_row(bitmap), baseline - 2);  // at least two rows deep
        }
    }
}
