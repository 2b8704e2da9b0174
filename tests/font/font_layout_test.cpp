/*
 * Checks how text is broken into lines, using made-up character widths so that the results can be
 * worked out by hand and depend on no installed font. The first group runs the layout directly on
 * whole-pixel arguments. The second goes through the font device's static lay_out, which takes
 * float arguments, rounds and clamps them, and then fills the same kind of layout. Line records
 * refer to the text by position, so the same string has to be passed again when the fitting part
 * is read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "font/code_point_utility.h"
#include "font/font_device.h"
#include "font/font_layout.h"
#include "system/logger.h"
#include "support/test_support.h"

using zlt::font::Font_device;
using zlt::font::Font_layout;

namespace {

// Every character 10 pixels wide, 'W' 200 (wider than the areas used here).
struct Fixed_metric : zlt::font::Font_metric {
    // 'W' exists for the case of a glyph that cannot fit on any line.
    int get_advance(char32_t c) override { return c == U'W' ? 200 : 10; }
};

std::u32string u32(const std::string& text) {
    std::u32string out;
    zlt::font::Code_point_utility::to_code_points(text, out);
    return out;
}

// Gives the fitting part as UTF-8 for comparison with the table. The text must be the one the
// layout was run on, as the lines hold only a begin and a count into it.
std::string fitting(const Font_layout& layout, const std::u32string& text) {
    std::u32string out;
    layout.append_fitting_text(text, out);
    std::string utf8;
    zlt::font::Code_point_utility::append_utf8(out, utf8);
    return utf8;
}

// A row reads as the text and area, then spacing and kerning, then the expected line count, size
// and fitting text; the order matters because the table fills it by position.
struct Layout_case {
    const char* name;
    std::string text;
    int x, y, w, h;
    int spacing, kerning;
    int lines, width, height;
    std::string fits;
};

}  // namespace

// The right limit is x + w. A character whose end reaches it moves to the next line, unless it is
// the last of its line: at x = 20 the limit is 120, and the twelfth character ends there but
// stays. With kerning 2, eight characters end at 96 and the ninth at 108, so it wraps. Height
// counts whole lines: with spacing 4 the second line ends at 16 + 4 + 16 = 36, which is too much
// for 35.
TEST(Font_layout, Table_on_fixed_advances) {
    // Point size 16: a line is 16 pixels high.
    const Layout_case cases[] = {
        {"two letters", "A\nB", 0, 0, 100, 100, 0, 0, 2, 10, 32, "A\nB"},
        // 9 characters stay below 100; the tenth reaches it and begins line 1.
        {"wrap", "ABCDEFGHIJKL", 0, 0, 100, 100, 0, 0, 2, 100, 32, "ABCDEFGHIJKL"},
        {"trailing feed", "A\n", 0, 0, 100, 100, 0, 0, 2, 10, 32, "A\n"},
        {"trailing feed, spacing", "A\n", 0, 0, 100, 100, 4, 0, 2, 10, 36, "A\n"},
        {"lower than a line", "A", 0, 0, 100, 15, 0, 0, 0, 0, 0, ""},
        {"third line cut", "A\nB\nC", 0, 0, 100, 40, 0, 0, 2, 10, 32, "A\nB\n"},
        {"spacing decides the cut", "A\nB", 0, 0, 100, 35, 4, 0, 1, 10, 16, "A\n"},
        {"spacing 4", "AB\nC", 0, 0, 100, 100, 4, 0, 2, 20, 36, "AB\nC"},
        {"limit at or left of 0", "A", -100, 0, 100, 100, 0, 0, 0, 0, 0, ""},
        {"x moves the limit", "ABCDEFGHIJKL", 20, 0, 100, 100, 0, 0, 1, 120, 16, "ABCDEFGHIJKL"},
        // Extents with kerning 2: 12 a character, so 8 stay below 100.
        {"kerning", "ABCDEFGHIJ", 0, 0, 100, 100, 0, 2, 2, 100, 32, "ABCDEFGHIJ"},
        // A line feed right at the limit keeps the line's last character.
        {"feed at the limit", "ABCDEFGHIJ\nK", 0, 0, 100, 100, 0, 0, 2, 100, 32, "ABCDEFGHIJ\nK"},
        {"end at the limit", "ABCDEFGHIJ", 0, 0, 100, 100, 0, 0, 1, 100, 16, "ABCDEFGHIJ"},
        {"empty text", "", 0, 0, 100, 100, 0, 0, 1, 0, 16, ""},
        {"empty lines", "\n\n", 0, 0, 100, 100, 0, 0, 3, 0, 48, "\n\n"},
        {"wider line after a wrap", "ABCDEFGHIJKL\nAB", 0, 0, 100, 100, 0, 0, 3, 100, 48, "ABCDEFGHIJKL\nAB"},
        // A glyph wider than the area keeps its line instead of yielding empty lines.
        {"glyph wider than the area", "WA", 0, 0, 100, 100, 0, 0, 2, 100, 32, "WA"},
    };
    Fixed_metric metric;
    for (const Layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        Font_layout layout;
        std::u32string text = u32(c.text);
        layout.run(metric, c.x, c.y, c.w, c.h, text, 16, c.spacing, c.kerning);
        EXPECT_EQ(static_cast<int>(layout.lines.size()), c.lines);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(fitting(layout, text), c.fits);
    }
}

TEST(Font_layout, Wrapped_character_begins_the_next_line) {
    Fixed_metric metric;
    Font_layout layout;
    std::u32string text = u32("ABCDEFGHIJKL");
    layout.run(metric, 0, 5, 100, 100, text, 16, 3, 0);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].begin, 0u);
    EXPECT_EQ(layout.lines[0].count, 9u);
    // The lines leave no gap: the second begins at 0 + 9 and its 3 characters end at 12, the
    // length of the text.
    EXPECT_EQ(layout.lines[1].begin, 9u);
    EXPECT_EQ(layout.lines[1].count, 3u);
    // Lines stand at y + n * (l + s).
    EXPECT_EQ(layout.lines[0].y, 5);
    // The area's y of 5 shifts the lines, and the step is the height 16 plus the spacing 3.
    EXPECT_EQ(layout.lines[1].y, 5 + 19);
}

TEST(Font_layout, Characters_beyond_the_first_plane_are_one_character) {
    Fixed_metric metric;
    Font_layout layout;
    // The literal is split before b because b is a hex digit and would otherwise be read as part
    // of the escape.
    const std::string text = "a\xF0\xA0\xAE\x9F" "b";  // a, U+20B9F, b
    std::u32string characters = u32(text);
    ASSERT_EQ(characters.size(), 3u);
    layout.run(metric, 0, 0, 100, 100, characters, 16, 0, 0);
    // Three characters of 10 pixels; counting the one beyond the first plane as a surrogate pair
    // would give 40.
    EXPECT_EQ(layout.width, 30);
    EXPECT_EQ(fitting(layout, characters), text);
}

TEST(Font_layout, Lone_surrogates_never_come_back_as_such) {
    // A UTF-8-encoded high surrogate (CESU-8 style) is no character.
    std::u32string characters = u32("x\xED\xA0\x80y");
    std::string back;
    zlt::font::Code_point_utility::append_utf8(characters, back);
    // What stands in for the bad bytes is left open; the test asks that the surrogate is gone and
    // that its neighbours survive.
    EXPECT_EQ(back.find("\xED\xA0\x80"), std::string::npos);
    EXPECT_EQ(back.front(), 'x');
    EXPECT_EQ(back.back(), 'y');
}

TEST(Font_device_layout, Rounds_ties_to_even_and_clamps) {
    Fixed_metric metric;
    struct Case {
        float point_size;
        int height;  // of one line of "A"
    } cases[] = {{16.0f, 16}, {16.5f, 16}, {17.5f, 18}, {15.4f, 15}, {1e9f, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point_size);
        // As high as the largest line, so that the clamped case still fits; a lower area would
        // give no line at all.
        zlt::graphics::Rect<int> area(0, 0, 4096, 4096);
        Font_layout layout;
        Font_device::lay_out(metric, area, U"A", c.point_size, 0.0f, 0.0f, layout);
        EXPECT_EQ(layout.height, c.height);
    }
    // Spacing 2.5 rounds to 2.
    zlt::graphics::Rect<int> area(0, 0, 100, 100);
    Font_layout layout;
    Font_device::lay_out(metric, area, U"A\nB", 16.0f, 2.5f, 0.0f, layout);
    // Two lines of 16 and the rounded spacing: 16 + 2 + 16 = 34.
    EXPECT_EQ(layout.height, 34);
}

TEST(Font_device_layout, Absurd_arguments_are_clamped_with_a_log_line) {
    Fixed_metric metric;
    // A negative spacing stored as unsigned arrives as about 4.29e9.
    const float wrapped = static_cast<float>(static_cast<unsigned>(-1));
    zlt::graphics::Rect<int> area(0, 0, 1000000, 1000000);
    Font_layout layout;
    // The clamped area is written back to the caller's rectangle, and the clamped kerning is the
    // return value.
    int kerning = Font_device::lay_out(metric, area, U"A\nB", 16.0f, wrapped, wrapped, layout);
    EXPECT_EQ(area.width, Font_device::max_side);
    EXPECT_EQ(area.height, Font_device::max_side);
    EXPECT_EQ(kerning, Font_device::max_side);
    // The second line would start 16 + 4096 below the first: only one fits.
    EXPECT_EQ(layout.lines.size(), 1u);

    // The layout still holds a line from the call above, so this also shows that a refused point
    // size clears old results.
    Font_device::lay_out(metric, area, U"A", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, layout);
    EXPECT_TRUE(layout.lines.empty());
    // 0.4 rounds to 0, which is refused just like a size that is not a number.
    Font_device::lay_out(metric, area, U"A", 0.4f, 0.0f, 0.0f, layout);
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_EQ(layout.width, 0);
    EXPECT_EQ(layout.height, 0);
    // Flushed first, so that the lines logged above are in the file when it is read.
    zlt::system::Logger::flush();
    std::string log = zlt::test::read_file("Log.txt");
    EXPECT_NE(log.find("text area out of range, clamped. "), std::string::npos);
    EXPECT_NE(log.find("text spacing out of range, clamped. "), std::string::npos);
    EXPECT_NE(log.find("point size out of range, nothing drawn. "), std::string::npos);
}
