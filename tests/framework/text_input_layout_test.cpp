#include <gtest/gtest.h>

#include "framework/main_window/text_input_x11/text_input_x11_layout.h"

using zlt::framework::Text_input_x11_layout;

namespace {

void expect_box(const Text_input_x11_layout::Box& box, int x, int y, int width, int height, const char* what) {
    EXPECT_EQ(box.x, x) << what;
    EXPECT_EQ(box.y, y) << what;
    EXPECT_EQ(box.width, width) << what;
    EXPECT_EQ(box.height, height) << what;
}

}  // namespace

TEST(Text_input_x11_layout, an_800_by_480_window_with_16_pixel_lines) {
    struct Case {
        int mode;
        int edit_height;
        int button_y;
    };
    // Mode 3 is no mode of its own and gets the one-line box.
    const Case cases[] = {{0, 32, 60}, {1, 428, 456}, {2, 32, 60}, {3, 32, 60}};
    for (const Case& c : cases) {
        Text_input_x11_layout layout;
        layout.compute(800, 480, 16, c.mode);
        SCOPED_TRACE(c.mode);
        expect_box(layout.label, 4, 4, 792, 18, "label");
        expect_box(layout.edit, 4, 24, 792, c.edit_height, "edit");
        expect_box(layout.ok, 4, c.button_y, 392, 20, "ok");
        expect_box(layout.cancel, 404, c.button_y, 392, 20, "cancel");
    }
}

TEST(Text_input_x11_layout, odd_widths_truncate_toward_zero) {
    Text_input_x11_layout layout;
    layout.compute(641, 400, 15, 0);
    EXPECT_EQ(layout.ok.width, (641 - 8) / 2 - 4);
    EXPECT_EQ(layout.cancel.x, (641 - 8) / 2 + 8);
    EXPECT_EQ(layout.ok.y, 15 + 8 + 30 + 4);
}

// X ends the program on a window of size 0, so a window too small for the
// dialog still gets windows of at least one pixel.
TEST(Text_input_x11_layout, sizes_never_drop_below_1) {
    const int sizes[][2] = {{0, 0}, {8, 8}, {15, 30}, {1, 1}, {-5, -5}};
    for (const auto& size : sizes)
        for (int mode = 0; mode < 3; ++mode) {
            Text_input_x11_layout layout;
            layout.compute(size[0], size[1], 16, mode);
            for (const auto* box : {&layout.label, &layout.edit, &layout.ok, &layout.cancel}) {
                EXPECT_GE(box->width, 1);
                EXPECT_GE(box->height, 1);
            }
            // Buttons stay below the edit box even when it has no room.
            EXPECT_GE(layout.ok.y, layout.edit.y + layout.edit.height);
        }
}
