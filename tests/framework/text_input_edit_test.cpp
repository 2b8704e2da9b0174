#include <gtest/gtest.h>

#include <string>

#include "framework/main_window/text_input_x11/text_input_x11_edit.h"

using zlt::framework::Text_input_x11_edit;

namespace {

// Every character 10 pixels wide.
int fixed(const char32_t*, size_t count) { return static_cast<int>(count) * 10; }

Text_input_x11_edit make(int mode, const std::string& text) {
    Text_input_x11_edit edit;
    edit.set_mode(mode);
    edit.set_text(text);
    edit.layout(1000, fixed);
    return edit;
}

}  // namespace

TEST(Text_input_x11_edit, editing_keys_move_and_delete_at_the_caret) {
    Text_input_x11_edit edit = make(0, "abcd");
    EXPECT_EQ(edit.caret, 4u);
    EXPECT_TRUE(edit.backspace());
    EXPECT_EQ(edit.get_text(), "abc");
    EXPECT_TRUE(edit.left());
    EXPECT_TRUE(edit.left());
    EXPECT_TRUE(edit.delete_forward());
    EXPECT_EQ(edit.get_text(), "ac");
    EXPECT_TRUE(edit.insert(U"XY", 1000, fixed));
    EXPECT_EQ(edit.get_text(), "aXYc");
    EXPECT_TRUE(edit.home());
    EXPECT_FALSE(edit.left());
    EXPECT_FALSE(edit.backspace());
    EXPECT_TRUE(edit.end());
    EXPECT_FALSE(edit.right());
    EXPECT_FALSE(edit.delete_forward());
    EXPECT_EQ(edit.get_text(), "aXYc");
}

TEST(Text_input_x11_edit, a_one_line_box_drops_line_feeds_and_controls) {
    Text_input_x11_edit edit = make(0, "");
    edit.insert(U"a\nb\tc\x7f\r", 1000, fixed);
    EXPECT_EQ(edit.get_text(), "abc");
    EXPECT_FALSE(edit.up());
    EXPECT_FALSE(edit.down());
}

// No horizontal scrolling: what does not fit is refused.
TEST(Text_input_x11_edit, a_one_line_box_takes_only_what_fits) {
    Text_input_x11_edit edit = make(0, "");
    EXPECT_TRUE(edit.insert(U"abcdefgh", 55, fixed));
    EXPECT_EQ(edit.get_text(), "abcde");
    EXPECT_FALSE(edit.insert(U"z", 55, fixed));
    // A multi-line box wraps instead.
    Text_input_x11_edit lines = make(1, "");
    lines.insert(U"abcdefgh", 55, fixed);
    EXPECT_EQ(lines.get_text(), "abcdefgh");
    lines.layout(55, fixed);
    ASSERT_EQ(lines.rows.size(), 2u);
    EXPECT_EQ(lines.rows[0].end, 5u);
    EXPECT_EQ(lines.rows[1].begin, 5u);
}

TEST(Text_input_x11_edit, passwords_show_masks_and_keep_the_clear_text) {
    Text_input_x11_edit edit = make(2, "");
    edit.insert(U"s3cr\u00e9t", 1000, fixed);
    EXPECT_EQ(edit.get_shown_text(), U"******");
    EXPECT_EQ(edit.get_text(), "s3cr\xc3\xa9t");
    // The fit is measured on the masks.
    Text_input_x11_edit narrow = make(2, "");
    narrow.insert(U"abcdef", 30, fixed);
    EXPECT_EQ(narrow.get_text(), "abc");
}

TEST(Text_input_x11_edit, multi_line_keeps_line_feeds_and_moves_by_rows) {
    Text_input_x11_edit edit = make(1, "");
    edit.insert(U"ab\ncdef\n\nx", 1000, fixed);
    EXPECT_EQ(edit.get_text(), "ab\ncdef\n\nx");
    edit.layout(1000, fixed);
    ASSERT_EQ(edit.rows.size(), 4u);
    EXPECT_EQ(edit.caret_row(), 3u);
    EXPECT_TRUE(edit.home());
    EXPECT_EQ(edit.caret, 9u);
    EXPECT_TRUE(edit.up());  // the empty row
    EXPECT_EQ(edit.caret, 8u);
    EXPECT_EQ(edit.caret_row(), 2u);
    EXPECT_TRUE(edit.up());
    EXPECT_EQ(edit.caret, 3u);
    EXPECT_TRUE(edit.end());
    EXPECT_EQ(edit.caret, 7u);
    EXPECT_EQ(edit.caret_row(), 1u);
    EXPECT_TRUE(edit.up());  // column 4 is past the end of "ab"
    EXPECT_EQ(edit.caret, 2u);
    EXPECT_FALSE(edit.up());
    EXPECT_TRUE(edit.down());
    EXPECT_EQ(edit.caret, 5u);
    // Scrolling keeps the caret's row in sight.
    edit.caret = 9;
    edit.scroll_to_caret(2);
    EXPECT_EQ(edit.first_row, 2u);
    edit.caret = 0;
    edit.scroll_to_caret(2);
    EXPECT_EQ(edit.first_row, 0u);
}

// The same conversions as the rest of the system: invalid bytes become
// U+FFFD, a character beyond the basic plane is one character to edit and
// one 4-byte sequence in the result.
TEST(Text_input_x11_edit, text_goes_through_the_system_conversion) {
    Text_input_x11_edit edit = make(0, "a\xF0\x9F\x98\x80" "b\xFF");
    EXPECT_EQ(edit.text, (std::u32string{U'a', 0x1F600, U'b', 0xFFFD}));
    EXPECT_TRUE(edit.left());
    EXPECT_TRUE(edit.left());
    EXPECT_TRUE(edit.backspace());
    EXPECT_EQ(edit.get_text(), "ab\xEF\xBF\xBD");
    Text_input_x11_edit japanese = make(0, "");
    japanese.insert(U"\u65e5\u672c\u8a9e", 1000, fixed);
    EXPECT_EQ(japanese.get_text(), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
}

// A password box's buffer is overwritten when the dialog closes, the room
// that deleted characters left behind included.
TEST(Text_input_x11_edit, wipe_leaves_no_character_in_the_buffer) {
    Text_input_x11_edit edit = make(2, "secret-password");
    EXPECT_TRUE(edit.backspace());
    const char32_t* buffer = edit.text.data();
    const size_t room = edit.text.capacity();
    edit.wipe();
    EXPECT_TRUE(edit.text.empty());
    EXPECT_EQ(edit.caret, 0u);
    ASSERT_EQ(edit.text.data(), buffer);
    for (size_t i = 0; i < room; ++i) EXPECT_EQ(buffer[i], U'\0') << i;
    EXPECT_EQ(edit.get_shown_text(), U"");
}
