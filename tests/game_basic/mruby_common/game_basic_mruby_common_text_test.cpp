// Text sprites: attributes in the record and the measuring with the system
// font in the sprite's source size.
#include "font/font_device.h"
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

// Each test starts with a new text sprite, held by the script as $t and found from C++ by its name
// t.
class Text_sprite_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        ASSERT_TRUE(run("$t = scene_add(:text, name: :t)"));
    }
};

TEST_F(Text_sprite_test, AttributesAndTheirFlags) {
    EXPECT_EQ(query("[$t.get_font_point_size, $t.get_font_kerning, $t.get_font_interline_spacing]"), "[20, 0, 2]");
    Info& t = info(id_of("t"));
    // Clears the flags first, so that those found set below come from the setters that follow.
    t.text_dirty = t.font_point_size_dirty = t.font_kerning_dirty = t.font_interline_spacing_dirty = 0;
    // The text ends at its zero byte, 30.7 is cut to 30 and a negative line spacing is kept. The
    // setters can be chained.
    EXPECT_EQ(query("$t.set_text(\"a\\0b\").set_font_point_size(30.7).set_font_kerning(3)"
                    ".set_font_interline_spacing(-4); [$t.get_text, $t.get_font_point_size, $t.get_font_kerning, "
                    "$t.get_font_interline_spacing]"),
              "[\"a\", 30, 3, -4]");
    EXPECT_EQ(t.text, "a");
    // Four flags that started at 0 add up to 4 when each setter has set its own to 1.
    EXPECT_EQ(t.text_dirty + t.font_point_size_dirty + t.font_kerning_dirty + t.font_interline_spacing_dirty, 4);
    EXPECT_EQ(query("$t.set_text(5)"), "raised TypeError: Integer cannot be converted to String");
    EXPECT_EQ(query("$t.set_font_kerning('x')"), "raised TypeError: String cannot be converted to Integer");
}

TEST_F(Text_sprite_test, MeasuringInTheSourceSize) {
    const int line = font::Font_device::get_line_height(20.0f);
    ASSERT_GT(line, 0);
    const std::string h = std::to_string(line) + ".0";
    // An empty size skips the size check for that row. Empty text still measures one line high,
    // while a box too low or too narrow for the text gives 0 by 0 and an empty target.
    struct Case {
        const char* setup;
        std::string size;
        const char* target;
    } cases[] = {
        {"$t.set_text(''); $t.set_src_size(100, 100)", "[0.0, " + h + "]", "\"\""},
        // The default 32 x 32 box takes one line of 20 (20 + 2 + 20 > 32).
        {"$t.set_text(\"a\\nb\"); $t.set_src_size(32, 32)", "", "\"a\\n\""},
        {"$t.set_text(\"ab\\ncd\"); $t.set_src_size(200, 100)", "", "\"ab\\ncd\""},
        {"$t.set_text('abc'); $t.set_src_size(200, 10)", "[0.0, 0.0]", "\"\""},
        {"$t.set_text('abc'); $t.set_src_size(0.5, 100)", "[0.0, 0.0]", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        ASSERT_TRUE(run(c.setup));
        if (!c.size.empty()) {
            EXPECT_EQ(query("$t.get_text_draw_size"), c.size);
        }
        EXPECT_EQ(query("$t.get_text_draw_target"), c.target);
    }
    // Two lines and the default spacing of 2 between them: a line height of 24 would give 50.0.
    EXPECT_EQ(query("$t.set_text(\"ab\\ncd\"); $t.set_src_size(200, 100); $t.get_text_draw_size[1]"),
              std::to_string(2 * line + 2) + ".0");
    // Takes the line height before and after the change: neither spacing nor kerning is part of
    // it.
    EXPECT_EQ(query("h = $t.get_font_line_height; $t.set_font_interline_spacing(9).set_font_kerning(9); "
                    "[h, $t.get_font_line_height]"),
              "[" + std::to_string(line) + ", " + std::to_string(line) + "]");
    // The source size changes what is measured at once; the texture waits for the sync.
    Info& t = info(id_of("t"));
    t.text_dirty = 0;
    ASSERT_TRUE(run("$t.set_src_size(1, 1)"));
    EXPECT_EQ(t.text_dirty, 0);
}

}  // namespace
}  // namespace zlt::test
