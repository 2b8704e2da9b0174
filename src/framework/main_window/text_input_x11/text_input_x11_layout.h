#pragma once

namespace zlt::framework {

// Where the four windows of a dialog go inside a game window of W x H pixels
// when a text line is L pixels high. Every size is at least 1: X refuses
// windows of size 0.
class Text_input_x11_layout {
public:
    struct Box {
        int x = 0;
        int y = 0;
        int width = 1;
        int height = 1;
    };

    // mode 1 is the multi-line box; every other mode gets a one-line box.
    void compute(int window_width, int window_height, int line_height, int mode);

    Box label;
    Box edit;
    Box ok;
    Box cancel;
};

}  // namespace zlt::framework
