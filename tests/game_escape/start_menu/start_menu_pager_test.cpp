// The start menu's pages of long texts (a project's error, the readme), on
// the real interpreter: line ends, wrapping at spaces by drawn width, the
// bound.
#include <gtest/gtest.h>

#include <string>

#include "game_basic/mruby_common/script_fixture.h"
#include "support/test_support.h"

using namespace zlt::test;

class Start_menu_pager : public Script_fixture {
protected:
    void SetUp() override {
        Script_fixture::SetUp();
        ASSERT_TRUE(run(read_file(source_dir() + "/resources/system/projects/start_menu/codes/menu_pager.rb")));
        // Lines of 100 pixels; a half-width character is 10 wide, any other 20.
        ASSERT_TRUE(run("$width = lambda { |s| w = 0; s.each_char { |c| w += c.bytesize == 1 ? 10 : 20 }; w }"));
    }
    static std::string repeat(const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += part;
        return out;
    }
    std::string lines(const std::string& text_expression) {
        return query("MenuPager.new(" + text_expression + ", 100, $width).lines");
    }
};

TEST_F(Start_menu_pager, texts_become_lines) {
    struct Row {
        std::string text;
        std::string lines;
    };
    const Row rows[] = {
        {"\"\"", "[\"\"]"},
        {"nil", "[\"\"]"},
        // The error handler's CR LF, a plain LF, an empty line, a CR inside a line.
        {"\"a\\r\\nb\\n\\nc\\rd\"", "[\"a\", \"b\", \"\", \"c d\"]"},
        {"\"tab\\there\"", "[\"tab here\"]"},
        // Ten half-width characters fill a line.
        {"\"x\" * 10", "[\"" + std::string(10, 'x') + "\"]"},
        // Words break at the space that no longer fits, which is dropped.
        {"\"NoMethod Error (x)\"", "[\"NoMethod\", \"Error (x)\"]"},
        {"\"start.rb:1 line\"", "[\"start.rb:1\", \"line\"]"},
        {"\"aaaa bbbb cc dd\"", "[\"aaaa bbbb\", \"cc dd\"]"},
        // Spaces inside a line stay, a line's own indent too; those past the end go.
        {"\"  ab  cd\"", "[\"  ab  cd\"]"},
        {"\"abcdefghi    \"", "[\"abcdefghi\"]"},
        // A word wider than a line alone is broken inside.
        {"\"ab \" + \"y\" * 25", "[\"ab\", \"" + std::string(10, 'y') + "\", \"" + std::string(10, 'y') + "\", \"yyyyy\"]"},
        // A wide character counts twice: five of them fill a line.
        {"\"\xE6\x97\xA5\" * 6", "[\"" + repeat("\xE6\x97\xA5", 5) + "\", \"\xE6\x97\xA5\"]"},
        {"\"\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E\"",
         "[\"\xE6\x97\xA5\xE6\x9C\xAC\", \"\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E\"]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(lines(row.text), row.lines);
    }
}

TEST_F(Start_menu_pager, pages_hold_thirteen_lines) {
    EXPECT_EQ(query("p = MenuPager.new((1..27).map { |i| i.to_s }.join(\"\\n\"), 100, $width); [p.page_count, "
                    "p.page(0).size, p.page(2), p.page(3)]"),
              "[3, 13, [\"27\"], []]");
    EXPECT_EQ(query("MenuPager.new('', 100, $width).page_count"), "1");
}

TEST_F(Start_menu_pager, a_text_past_the_bound_is_cut_with_a_note) {
    // Past 400 lines, and past 20000 characters (a word of 20000 breaks into 2000 lines).
    EXPECT_EQ(query("l = MenuPager.new(\"a\\n\" * 1000, 100, $width).lines; [l.size, l[399], l[400]]"),
              "[401, \"a\", \"(the rest of the text is cut)\"]");
    EXPECT_EQ(query("l = MenuPager.new(\"b\" * 30000, 100, $width).lines; [l.size, l[-2], l[-1]]"),
              "[401, \"" + std::string(10, 'b') + "\", \"(the rest of the text is cut)\"]");
    EXPECT_EQ(query("l = MenuPager.new(\"c \" * 10000, 100, $width).lines; [l.size, l.last]"),
              "[401, \"(the rest of the text is cut)\"]");
    EXPECT_EQ(query("l = MenuPager.new(\"d\" * 1000, 100, $width).lines; [l.size, l.last]"),
              "[100, \"" + std::string(10, 'd') + "\"]");
}
