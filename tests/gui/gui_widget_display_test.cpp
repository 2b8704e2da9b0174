/*
 * Draws widgets with the OpenGL ES renderer into a real window and judges them by the pixels read
 * back. Each test builds a widget, adds it to the scene's root, calls draw and then samples single
 * points or counts bright pixels in an area; it also saves a screenshot to look at. Text is
 * checked only by such counts, so the tests do not depend on the exact shapes of the letters. The
 * frame-rate label again runs on a clock set by the test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "graphics/bitmap.h"
#include "graphics/support/image_writer.h"
#include "gui/gui_behavior_button.h"
#include "gui/gui_behavior_label.h"
#include "gui/gui_behavior_label_fps.h"
#include "gui/gui_behavior_message_window.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/support/renderer_window.h"
#include "support/test_support.h"
#include "world/world_object_generator.h"
#include "world/world_scene.h"

using namespace zlt;
using graphics::Color;
using graphics::Rect;
using Reference = world::World_scene::Reference;
using Behavior_pointer = boost::shared_ptr<world::World_object_behavior_base>;

namespace {

const Color<unsigned char> white(255, 255, 255, 255);
const Color<unsigned char> red(255, 0, 0, 255);
const Rect<float> whole(0, 0, 1, 1);

class Clocked_fps : public gui::GUI_behavior_label_fps {
public:
    uint32_t get_tick_count() override { return now; }
    uint32_t now = 0;
};

struct Widget_display : ::testing::Test {
    void SetUp() override {
        // Without a window there is no renderer to draw with, so a failure here stops the test
        // before its body runs.
        ASSERT_TRUE(window.ok());
        window.renderer.set_clear_color(Color<float>(0, 0, 0, 1));
        scene.init(&window.renderer);
        generator.scene = &scene;
    }
    void draw() {
        // Each frame starts from black, so pixels read afterwards come from that frame alone.
        window.renderer.clear();
        scene.render_doing_viewport(scene.default_viewport);
    }
    // World units are pixels with the origin at the window's centre, y up.
    std::array<int, 4> at(int x, int y) { return window.pixel(400 + x, 240 + y); }
    // Pixels of a world rectangle brighter than half in all three colours.
    int white_pixels(int x, int y, int w, int h) {
        // The area is given by its lower left corner and its size. Pure red, green or blue has two
        // dark channels and is not counted, which lets white text be told from the coloured boxes
        // behind it.
        std::vector<unsigned char> p = window.read_pixels(400 + x, 240 + y, w, h);
        int n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            if (p[i] > 128 && p[i + 1] > 128 && p[i + 2] > 128) ++n;
        return n;
    }
    // A texture whose lower left quarter (texel rows and columns 0 to 15) is green, the rest blue.
    boost::shared_ptr<renderer::Texture_base> quarter_texture() {
        boost::shared_ptr<renderer::Texture_base> texture(window.renderer.get_texture_standard());
        auto* gl = static_cast<renderer::Texture_open_gl_es_2_0_texture_standard*>(texture.get());
        graphics::Bitmap bitmap;
        bitmap.format = 1;
        bitmap.width = bitmap.height = 32;
        // All bytes start at zero, so each pixel needs only its one colour and its alpha set.
        bitmap.pixels.assign(32 * 32 * 4, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                unsigned char* p = &bitmap.pixels[static_cast<size_t>(y * 32 + x) * 4];
                if (x < 16 && y < 16)
                    p[1] = 255;
                else
                    p[2] = 255;
                p[3] = 255;
            }
        gl->set_format(1);
        gl->set_width(32);
        gl->set_height(32);
        gl->init();
        gl->load_from_bitmap(bitmap, 0);
        return texture;
    }
    void save_screenshot(const std::string& name) {
        std::vector<unsigned char> p = window.read_pixels(0, 0, 800, 480);
        test::Png_picture picture;
        picture.width = 800;
        picture.height = 480;
        picture.color_type = 6;
        // The window's pixels come bottom row first and a PNG wants the top row first, so the rows
        // are taken from 479 down, 3200 bytes each.
        for (int row = 479; row >= 0; --row)
            picture.rows.emplace_back(p.begin() + row * 800 * 4, p.begin() + (row + 1) * 800 * 4);
        // With the variable unset the screenshots go to the current directory.
        const char* dir = std::getenv("ZLT_SCREENSHOT_DIR");
        test::write_file(std::string(dir != nullptr ? dir : ".") + "/" + name, test::write_png(picture));
    }

    // Members are destroyed in reverse order, so the scene, which was given this window's
    // renderer, goes before the window does.
    test::Renderer_window window;
    world::World_scene scene;
    world::World_object_generator generator;
};

// The widgets' edges are blended: a little more room than the sprite tests.
void expect_rgb(std::array<int, 4> pixel, int r, int g, int b) { zlt::test::expect_rgb(pixel, r, g, b, 2); }

}  // namespace

TEST_F(Widget_display, The_frame_rate_text_appears_after_a_second_of_frames) {
    Reference object = scene.new_item(world::World_scene::World_object());
    boost::shared_ptr<Clocked_fps> fps(new Clocked_fps);
    // Both start at 100, so the interval is open until 1100 and the first draw can only count its
    // frame.
    fps->now = fps->last_update_time = 100;
    object->value.set_behavior(fps);
    ASSERT_TRUE(fps->init_texture(&window.renderer, nullptr, Rect<int>(0, -80, 300, 80)));
    scene.default_space->root->add_child(object);
    auto& t = object->value.transform_2d_reference->value;
    // With the label's area at (0, -80) and 300 x 80 in size, this places it at x from -390 to -90
    // and y from 150 to 230, the area the counts below look at.
    t.x = -390;
    t.y = 230;
    t.change();

    draw();
    EXPECT_EQ(white_pixels(-390, 150, 300, 80), 0);  // nothing to show in the first second
    // 1001 ms after the start, so the next frame, the second one, ends the interval and gives FPS
    // = 2.
    fps->now = 1101;
    draw();  // sets the text
    draw();  // draws it
    save_screenshot("frame_rate_label.png");
    EXPECT_EQ(fps->loader->text.rfind("FPS = 2.\nAllocated = ", 0), 0u) << fps->loader->text;
    int lit = white_pixels(-390, 150, 300, 80);
    EXPECT_GT(lit, 50);
    // Three lines from the top of the area down: the lowest quarter stays dark.
    EXPECT_EQ(white_pixels(-390, 150, 300, 10), 0);
    // Some of the lit pixels must lie in the top 20 of the 80 rows, where the first line begins.
    EXPECT_GT(white_pixels(-390, 210, 300, 20), 0);
}

TEST_F(Widget_display, A_button_shows_its_box_with_the_label_on_it) {
    // The label's area lies 10 units inside the box on every side, which leaves a rim of plain red
    // to sample.
    Reference b = gui::GUI_behavior_button::create(
        &scene, nullptr, &generator, boost::shared_ptr<renderer::Texture_base>(), Rect<float>(-100, -30, 200, 60), red,
        whole, 1, Rect<int>(-90, -20, 180, 40), "Button", white, 24, Behavior_pointer(new gui::GUI_behavior_button));
    ASSERT_TRUE(b.is_available());
    scene.default_space->root->add_child(b);
    draw();
    save_screenshot("button.png");
    expect_rgb(at(-95, -25), 255, 0, 0);  // the box around the label
    // The box ends at y 30, so this point shows the cleared background.
    expect_rgb(at(0, 100), 0, 0, 0);
    // The red box does not count as white, so what is found here is the label's text.
    EXPECT_GT(white_pixels(-90, -20, 180, 40), 30);
}

TEST_F(Widget_display, A_message_window_draws_its_icon_from_a_quarter_of_its_texture) {
    // The icon takes the window's tint: white, on a window showing the same
    // texture whole (green lower left quarter, blue elsewhere).
    boost::shared_ptr<renderer::Texture_base> texture = quarter_texture();
    Reference m = gui::GUI_behavior_message_window::create(
        &scene, nullptr, &generator, texture, Rect<float>(0, 0, 640, 144), white, whole, 1,
        Rect<int>(16, 16, 608, 112), "Hello, window", white, 32, texture,
        Behavior_pointer(new gui::GUI_behavior_message_window));
    ASSERT_TRUE(m.is_available());
    scene.default_space->root->add_child(m);
    auto& t = m->value.transform_2d_reference->value;
    // Half of the width of 640, which centres the window; it then covers y from -200 to -56.
    t.x = -320;
    t.y = -200;
    t.change();
    draw();
    save_screenshot("message_window.png");
    // The green quarter of the texture covers 320 x 72 units of the window, so (10, 10) falls
    // inside it and (500, 100) in the blue part.
    expect_rgb(at(-320 + 10, -200 + 10), 0, 255, 0);
    expect_rgb(at(-320 + 500, -200 + 100), 0, 0, 255);
    // The icon covers (608, 16) to (624, 32) of the window: all green.
    expect_rgb(at(-320 + 609, -200 + 17), 0, 255, 0);
    // This is the icon's upper right corner, which would be blue if the icon showed the whole
    // texture and not just its green quarter.
    expect_rgb(at(-320 + 623, -200 + 31), 0, 255, 0);
    // One unit beyond the icon's corner the window's own blue shows again, so the icon is no
    // larger than it should be.
    expect_rgb(at(-320 + 625, -200 + 33), 0, 0, 255);
    // Neither the green nor the blue of the texture counts as white, so only the message text can
    // reach this number.
    EXPECT_GT(white_pixels(-320 + 16, -200 + 16, 608, 112), 100);
}
