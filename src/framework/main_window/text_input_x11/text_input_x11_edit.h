#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zlt::framework {

// The content and caret of a dialog's edit box, apart from any window: the
// editing keys, the masking of passwords and the wrapping of a multi-line
// box into rows.
class Text_input_x11_edit {
public:
    // Width in pixels of the given characters as the box draws them.
    using Measure = std::function<int(const char32_t* text, size_t count)>;

    struct Row {
        size_t begin = 0;
        // One past the last character shown; a line feed ending the row sits here.
        size_t end = 0;
    };

    // 1 multi-line, 2 password, anything else one line.
    void set_mode(int mode);
    bool is_multi_line() const { return mode == 1; }
    // The caret goes to the end.
    void set_text(const std::string& utf8);
    std::string get_text() const;
    // One '*' per character in password mode, else the text itself.
    std::u32string get_shown_text() const;

    // Typed characters at the caret. Control characters are dropped, except a
    // line feed in a multi-line box. A one-line box takes a character only
    // while the shown text still fits in `width` pixels: it does not scroll.
    bool insert(const std::u32string& typed, int width, const Measure& measure);
    bool backspace();
    bool delete_forward();
    bool left();
    bool right();
    // Empties the box, overwriting every character it may still hold.
    void wipe();
    // Overwrites the whole buffer (its spare room too) before emptying, so
    // no secret stays in freed memory.
    template <class String>
    static void wipe(String& text) {
        text.resize(text.capacity());
        volatile typename String::value_type* bytes = &text[0];
        for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
        text.clear();
    }

    // Start and end of the caret's row.
    bool home();
    bool end();
    // The row above or below, at the same column where it has one.
    bool up();
    bool down();

    // Breaks the shown text into rows: at line feeds and, in a multi-line
    // box, before a character that would pass `width`. A one-line box is
    // one row.
    void layout(int width, const Measure& measure);
    // The row holding the caret (after layout).
    size_t caret_row() const;
    // Moves first_row so that the caret's row is among `visible` rows.
    void scroll_to_caret(int visible);

    std::u32string text;
    size_t caret = 0;
    int mode = 0;
    std::vector<Row> rows;
    size_t first_row = 0;
};

}  // namespace zlt::framework
