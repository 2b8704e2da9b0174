// The start menu's pages of long texts (a project's error, the readme), on
// the real interpreter: line ends, wrapping by display width, the bound.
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
    }
    static std::string repeat(const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += part;
        return out;
    }
    std::string lines(const std::string& text_expression) {
        return query("MenuPager.new(" + text_expression + ").lines");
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
        // 76 half-width characters fit a line; the 77th starts the next.
        {"\"x\" * 77", "[\"" + std::string(76, 'x') + "\", \"x\"]"},
        // A wide character counts two: 38 of them fill a line.
        {"\"\xE6\x97\xA5\" * 39", "[\"" + repeat("\xE6\x97\xA5", 38) + "\", \"\xE6\x97\xA5\"]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(lines(row.text), row.lines);
    }
}

TEST_F(Start_menu_pager, pages_hold_thirteen_lines) {
    EXPECT_EQ(query("p = MenuPager.new((1..27).map { |i| i.to_s }.join(\"\\n\")); [p.page_count, p.page(0).size, "
                    "p.page(2), p.page(3)]"),
              "[3, 13, [\"27\"], []]");
    EXPECT_EQ(query("MenuPager.new('').page_count"), "1");
}

TEST_F(Start_menu_pager, a_text_past_the_bound_is_cut_with_a_note) {
    // Past 400 lines, and past 20000 characters (which wrap to 264 lines).
    EXPECT_EQ(query("l = MenuPager.new(\"a\\n\" * 1000).lines; [l.size, l[399], l[400]]"),
              "[401, \"a\", \"(the rest of the text is cut)\"]");
    EXPECT_EQ(query("l = MenuPager.new(\"b\" * 30000).lines; [l.size, l[-2].size, l[-1]]"),
              "[265, 12, \"(the rest of the text is cut)\"]");
    EXPECT_EQ(query("MenuPager.new(\"c\" * 20000).lines.last"), "\"" + std::string(12, 'c') + "\"");
}
