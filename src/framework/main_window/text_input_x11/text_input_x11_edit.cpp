/*
 * Holds an edit box's characters as UTF-32, with a caret that counts characters, so each edit or
 * move is plain index arithmetic. The editing methods change the text and caret and report whether
 * anything changed, but they leave the rows as they were. After an edit, layout must therefore run
 * before home, end, up, down, caret_row or scroll_to_caret, which read those rows. UTF-8 is
 * converted only on the way in and out, through UTF-16.
 */
#include "framework/main_window/text_input_x11/text_input_x11_edit.h"

#include <algorithm>

#include "system/string_utility.h"

namespace zlt::framework {

namespace {

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void Text_input_x11_edit::set_mode(int new_mode) { mode = new_mode; }

void Text_input_x11_edit::set_text(const std::string& utf8) {
    std::u16string wide;
    system::String_utility::string_to_wstring(utf8, wide);
    wipe(text);
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // Joins a surrogate pair so that the caret can't land inside a character: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired half is kept as it is.
        if (is_high_surrogate(c) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        text += c;
    }
    // This copy holds the same characters as the box, so it is overwritten too.
    wipe(wide);
    caret = text.size();
    // The old rows index the replaced text; until the next layout, empty rows make up and down do
    // nothing.
    rows.clear();
    first_row = 0;
}

void Text_input_x11_edit::wipe() {
    wipe(text);
    caret = 0;
    rows.clear();
    first_row = 0;
}

std::string Text_input_x11_edit::get_text() const {
    std::u16string wide;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    std::string out;
    system::String_utility::wstring_to_string(wide, out);
    wipe(wide);
    return out;
}

std::u32string Text_input_x11_edit::get_shown_text() const {
    if (mode != 2) return text;
    // One star per character keeps the caret and the row bounds valid in both the real and the
    // shown text.
    return std::u32string(text.size(), U'*');
}

bool Text_input_x11_edit::insert(const std::u32string& typed, int width, const Measure& measure) {
    bool changed = false;
    for (char32_t c : typed) {
        if (c == U'\n' ? !is_multi_line() : (c < 0x20 || c == 0x7F)) continue;
        if (!is_multi_line()) {
            // The character is tried in a copy first, in the form in which it would be drawn.
            std::u32string shown = get_shown_text();
            shown.insert(caret, 1, mode == 2 ? U'*' : c);
            // The first character that doesn't fit ends the whole insertion; those before it stay.
            if (measure(shown.data(), shown.size()) > width) break;
        }
        text.insert(caret, 1, c);
        ++caret;
        changed = true;
    }
    return changed;
}

bool Text_input_x11_edit::backspace() {
    if (caret == 0) return false;
    text.erase(--caret, 1);
    return true;
}

bool Text_input_x11_edit::delete_forward() {
    if (caret >= text.size()) return false;
    text.erase(caret, 1);
    return true;
}

bool Text_input_x11_edit::left() {
    if (caret == 0) return false;
    --caret;
    return true;
}

bool Text_input_x11_edit::right() {
    if (caret >= text.size()) return false;
    ++caret;
    return true;
}

bool Text_input_x11_edit::home() {
    size_t target = rows.empty() ? 0 : rows[caret_row()].begin;
    if (!is_multi_line()) target = 0;
    if (target == caret) return false;
    caret = target;
    return true;
}

bool Text_input_x11_edit::end() {
    size_t target = rows.empty() || !is_multi_line() ? text.size() : rows[caret_row()].end;
    if (target == caret) return false;
    caret = target;
    return true;
}

bool Text_input_x11_edit::up() {
    if (!is_multi_line() || rows.empty()) return false;
    size_t row = caret_row();
    if (row == 0) return false;
    size_t column = caret - rows[row].begin;
    const Row& target = rows[row - 1];
    // Columns count characters, not pixels, and are cut to the target row's length. With rows 0-2
    // and 3-7, caret 6 is at column 3 and moves up to 0 + min(3, 2) = 2.
    caret = target.begin + std::min(column, target.end - target.begin);
    return true;
}

bool Text_input_x11_edit::down() {
    if (!is_multi_line() || rows.empty()) return false;
    size_t row = caret_row();
    if (row + 1 >= rows.size()) return false;
    size_t column = caret - rows[row].begin;
    const Row& target = rows[row + 1];
    caret = target.begin + std::min(column, target.end - target.begin);
    return true;
}

void Text_input_x11_edit::layout(int width, const Measure& measure) {
    rows.clear();
    const std::u32string shown = get_shown_text();
    if (!is_multi_line()) {
        rows.push_back(Row{0, shown.size()});
        return;
    }
    // Multi-line rows are built greedily, measuring each row again from its start as it grows.
    Row row;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == U'\n') {
            row.end = i;
            rows.push_back(row);
            // The line feed belongs to neither row, which leaves a gap of one between this row's
            // end and the next one's begin; caret_row relies on that gap.
            row.begin = i + 1;
            continue;
        }
        // A row keeps at least one character, however narrow the box.
        if (i > row.begin && measure(shown.data() + row.begin, i + 1 - row.begin) > width) {
            row.end = i;
            rows.push_back(row);
            row.begin = i;
        }
    }
    // The last row is added even when empty, so there is at least one row and a caret after a
    // final line feed has a place: "ab" plus a line feed gives rows 0-2 and 3-3.
    row.end = shown.size();
    rows.push_back(row);
    // The text may have lost rows since the last scroll.
    if (first_row >= rows.size()) first_row = rows.size() - 1;
}

size_t Text_input_x11_edit::caret_row() const {
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (caret < row.end) return caret >= row.begin ? r : (r > 0 ? r - 1 : 0);
        // The end of a wrapped row is the start of the next.
        if (caret == row.end && (r + 1 == rows.size() || rows[r + 1].begin != row.end)) return r;
    }
    return rows.empty() ? 0 : rows.size() - 1;
}

void Text_input_x11_edit::scroll_to_caret(int visible) {
    if (visible < 1) visible = 1;
    size_t row = caret_row();
    if (row < first_row) first_row = row;
    // Scrolls just far enough to make the caret's row the last visible one: row 5 with 3 visible
    // gives first_row 3.
    if (row >= first_row + static_cast<size_t>(visible)) first_row = row + 1 - visible;
}

}  // namespace zlt::framework
