// The start menu's texts cut to a width, on the real interpreter: whole
// characters, an ellipsis only where something was cut.
#include <gtest/gtest.h>

#include <string>

#include "game_basic/mruby_common/script_fixture.h"
#include "support/test_support.h"

using namespace zlt::test;

class Start_menu_view : public Script_fixture {
protected:
    void SetUp() override {
        Script_fixture::SetUp();
        ASSERT_TRUE(run(read_file(source_dir() + "/resources/system/projects/start_menu/codes/menu_view.rb")));
        // Without a text sprite to measure with, a half-width character is
        // half the point size wide and any other the point size: at 20
        // points, 10 and 20 pixels, "…" 20.
        ASSERT_TRUE(run("class NoScene; def add(*_); nil; end; end\n$view = MenuView.new(NoScene.new)"));
    }
    std::string fit(const std::string& text, int width) {
        return query("$view.fit(" + text + ", " + std::to_string(width) + ", 20)");
    }
};

TEST_F(Start_menu_view, texts_are_cut_between_characters_with_an_ellipsis) {
    struct Row {
        std::string text;
        int width;
        std::string fitted;
    };
    const Row rows[] = {
        {"\"abcdef\"", 60, "\"abcdef\""},
        {"\"abcdefg\"", 60, "\"abcd\xE2\x80\xA6\""},
        {"\"\"", 0, "\"\""},
        // In 90 pixels: three wide characters and the ellipsis, not a byte more.
        {"\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE9\xA1\x8C\"", 90,
         "\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE2\x80\xA6\""},
        {"\"a\xE6\x97\xA5" "b\"", 40, "\"a\xE6\x97\xA5" "b\""},
        {"\"a\xE6\x97\xA5" "bc\"", 40, "\"a\xE2\x80\xA6\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(fit(row.text, row.width), row.fitted);
    }
    EXPECT_EQ(query("$view.width_of(\"a\xE6\x97\xA5\", 20)"), "30");
}
