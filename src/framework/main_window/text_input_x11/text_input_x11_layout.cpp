/*
 * Stacks the label, the edit box and a row of two buttons downwards, each row's top derived from
 * the line height.
 */
#include "framework/main_window/text_input_x11/text_input_x11_layout.h"

namespace zlt::framework {

namespace {

int at_least_1(int value) { return value < 1 ? 1 : value; }

void set(Text_input_x11_layout::Box& box, int x, int y, int width, int height) {
    box.x = x;
    box.y = y;
    box.width = at_least_1(width);
    box.height = at_least_1(height);
}

}  // namespace

void Text_input_x11_layout::compute(int w, int h, int l, int mode) {
    // With h 480 and l 20, mode 1 gives 480 - 40 - 20 = 420, so the buttons start at 452 and end 4
    // pixels above the bottom.
    const int edit_height = at_least_1(mode == 1 ? h - 2 * l - 20 : 2 * l);
    const int button_width = (w - 8) / 2 - 4;
    const int button_y = l + 8 + edit_height + 4;
    set(label, 4, 4, w - 8, l + 2);
    set(edit, 4, l + 8, w - 8, edit_height);
    set(ok, 4, button_y, button_width, l + 4);
    set(cancel, (w - 8) / 2 + 8, button_y, button_width, l + 4);
}

}  // namespace zlt::framework
