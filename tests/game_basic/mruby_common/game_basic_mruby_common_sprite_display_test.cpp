// Script sprites on screen: a real main window and root scene with the
// script host, API and basic library; an image from a PNG file, a text
// sprite, children of a rotated parent and the collision outlines.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <mruby.h>
#include <png.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/main_window/main_window_sdl.h"
#include "game_basic/scene/display_main_window.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "renderer/texture_pool.h"

using namespace zlt;

namespace {

using Host = game_basic::Game_basic_object_mruby;
using Api = game_basic::Game_basic_object_mruby_common;

// RGBA rows, bottom row first as glReadPixels gives them.
bool write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& bottom_up,
               bool top_down = false) {
    // Zeroing the struct leaves its opaque pointer null, which the simplified libpng API expects
    // before a write. The call answers nonzero on success, so the function gives true only when
    // the whole file was written.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride tells libpng that the first row in the buffer is the lowest one of the
    // picture. For a width of 32 it is -128, or 128 when the caller has laid the rows out top
    // down. Swapping the sign turns the image upside down without any error.
    const png_int_32 stride = static_cast<png_int_32>(width * 4) * (top_down ? 1 : -1);
    return png_image_write_to_file(&image, path.c_str(), 0, bottom_up.data(), stride, nullptr) != 0;
}

class Display_root_scene : public game_basic::Game_basic_root_scene {
public:
    void change_subscene_from_name(const std::string& name) override {
        reset();
        set_subscene(new test::Recording_subscene(name));
        start_loading_phase();
    }
};

// Drives the engine by hand: no frame passes unless a helper calls scene->step(). Scripts go in
// through run(), and the result is judged from the pixels that at() and lit() read back from the
// window.
struct Script_sprite_display : testing::Test {
    void SetUp() override {
        // The last argument decides who wins. An audio driver already set in the environment is
        // kept, while the video driver is forced to x11. Both must be in place before the window
        // opens, because SDL reads them when it initialises.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        window = test::open_display_main_window(800, 480);
        ASSERT_TRUE(window) << test::log_text();
        scene = new Display_root_scene();
        window->set_event_handler(scene);
        scene->set_pending_subscene_name("game_play");
        step_until_loaded();
        // The viewport has the size of the window, so one script unit is one pixel. The coordinate
        // flips in at() and lit() depend on this and on the height of 480.
        scene->set_viewport(800, 480);
        host = scene->get_default_object<Host>();
        api = scene->get_default_object<Api>();
        ASSERT_EQ(api->get_api_state(), 1);
        // The library's text is put into the reader pool by hand from the source tree, and this
        // has to happen before run_basic(), which needs it.
        auto reader = scene->get_resource_text_reader_pool().get_item(Api::basic_library_path);
        reader->text = test::read_file(test::source_dir() + "/resources/" + Api::basic_library_path);
        api->run_basic();
    }
    void TearDown() override {
        // The window goes first, while SDL is still up, and takes the scene with it. After this
        // line scene, host and api must not be used.
        window.reset();
        SDL_Quit();
    }

    void step_until_loaded() {
        ASSERT_TRUE(test::wait_for([&] {
            scene->step();
            return !scene->is_loading() && !scene->is_restore_pending();
        }));
    }

    // Runs `text` on the script worker, stepping frames until it has run.
    void run(const std::string& text) {
        // The counter gives each script its own name, display_1.rb and then display_2.rb, so a
        // second run() in a test does not reuse the name of the first.
        const std::string name = "display_" + std::to_string(++codes) + ".rb";
        host->add_code(name, text);
        host->run_code(name);
        // The flag is held by a shared pointer copied into the callback, so it stays valid even if
        // the wait below gives up and this function returns first. It is atomic because the script
        // worker and the stepping thread both use it.
        auto done = std::make_shared<std::atomic<int>>(0);
        host->add_callback([done] { done->store(1); });
        ASSERT_TRUE(test::wait_for([&] {
            scene->step();
            return done->load() != 0;
        }));
    }

    std::vector<unsigned char> read_pixels(int x, int y, int w, int h) {
        std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
        // Drawing still queued in the renderer has to reach GL before the read, or the pixels
        // would lack the latest sprites.
        test::gles_renderer(*window).flush_drawing();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // At script coordinates (y down from the top).
    std::array<int, 3> at(int x, int y) {
        // GL counts rows from the bottom, so script row 80 is read at 480 - 1 - 80 = 399.
        std::vector<unsigned char> p = read_pixels(x, 480 - 1 - y, 1, 1);
        return {p[0], p[1], p[2]};
    }
    // Each channel may be off by up to 3, which absorbs rounding in blending and filtering but
    // still tells the test's pure colours apart.
    static void expect_rgb(const std::array<int, 3>& p, int r, int g, int b, const char* what) {
        EXPECT_TRUE(std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3)
            << what << ": " << p[0] << ", " << p[1] << ", " << p[2] << " for " << r << ", " << g << ", " << b;
    }
    // Counts nearly white pixels in a box given by its left-top corner in script coordinates. GL
    // wants the lower edge, so y = 40 with h = 40 starts at row 400. A coloured or dim pixel fails
    // on at least one channel and is not counted.
    int lit(int x, int y, int w, int h) {
        std::vector<unsigned char> p = read_pixels(x, 480 - y - h, w, h);
        int n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            if (p[i] > 160 && p[i + 1] > 160 && p[i + 2] > 160) ++n;
        return n;
    }

    // A 32 x 32 image in four quadrants: red, green (top), blue, white (bottom).
    void write_quadrants(const std::string& path) {
        // The rows are built from the top down, hence the true passed to write_png. Four distinct
        // colours let a test notice a flip or a quarter turn, which a symmetric picture would
        // hide.
        std::vector<unsigned char> texels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool left = x < 16, top = y < 16;
                const unsigned char r = top ? (left ? 255 : 0) : (left ? 0 : 255);
                const unsigned char g = top ? (left ? 0 : 255) : (left ? 0 : 255);
                const unsigned char b = top ? 0 : 255;
                texels.insert(texels.end(), {r, g, b, 255});
            }
        ASSERT_TRUE(write_png(path, 32, 32, texels, true));
    }

    std::unique_ptr<framework::Main_window> window;
    Display_root_scene* scene = nullptr;  // owned by the window
    Host* host = nullptr;
    Api* api = nullptr;
    int codes = 0;
};

}  // namespace

TEST_F(Script_sprite_display, ImageTextRotatedChildrenAndOutlines) {
    write_quadrants("quad.png");
    // The texture is registered and fully loaded before the script names it, so the sprites find
    // its 32 x 32 size when they are made.
    scene->get_texture_pool()->create_standard_local_file_image("quad", "quad.png");
    scene->restore_only_need();
    step_until_loaded();
    // The label's centre of (400, 60) less its offset of (160, 20) puts its box at (240, 40), 320
    // by 40, which is the area counted below. The children are placed in the parent's unscaled
    // units from its left-top corner, so (32, 32) is the opposite corner of the 32 px image.
    run(R"(
        # An image sprite at twice its size.
        $img = scene_add(:image, texture: :quad, name: :img, center_position: [120, 120])
        $img.set_scale(2, 2)
        # A text sprite: its box is its source and destination size.
        $label = scene_add(:text, name: :label, text: 'Zolta sprites', center_position: [400, 60])
        $label.set_font_point_size(32).set_src_size(320, 40).set_dest_size(320, 40).set_center_offset(160, 20)
        $label.copy_rect(0, 0)
        # A parent turned by 30 degrees with two children at its corners.
        $parent = scene_add(:image, texture: :quad, name: :parent, center_position: [560, 300])
        $parent.set_scale(3, 3).set_rotation(Math::PI / 6).set_color(255, 255, 255, 160)
        [[0, 0], [32, 32]].each_with_index do |(x, y), i|
          c = scene_add(:image, texture: :quad, name: "child#{i}", center_position: [x, y])
          $parent.add_child(c)
          c.set_center_position(x, y)
        end
        # A circle shape on the image and its own lines.
        $img.collision(:circle, radius: 20, position: [0, 0], mode: :center)
        $lines = scene_add(:image, texture: :untextured, name: :lines, center_position: [200, 380])
        $lines.set_lines([-150, 0, 150, 0, 0, -60, 0, 60], [255, 255, 0, 255] * 4)
        game.draw_collision_mode(true)
    )");
    for (int i = 0; i < 6; ++i) scene->step();

    // The image: red top left, green top right, blue bottom left, white bottom right, 64 x 64.
    expect_rgb(at(120 - 20, 120 - 20), 255, 0, 0, "image top left");
    // At scale 2 the image reaches 32 px from its centre each way, so samples 20 px out fall well
    // inside a quadrant, clear of the filtered seams.
    expect_rgb(at(120 + 20, 120 - 20), 0, 255, 0, "image top right");
    expect_rgb(at(120 - 20, 120 + 20), 0, 0, 255, "image bottom left");
    expect_rgb(at(120 + 20, 120 + 20), 255, 255, 255, "image bottom right");
    // 50 px from the centre is beyond the 32 px half width, so only the black background can be
    // there.
    expect_rgb(at(120 - 50, 120), 0, 0, 0, "outside the image");
    // The circle's outline, radius 20 at twice the size.
    const std::array<int, 3> outline = at(120, 120 - 40);
    EXPECT_GT(outline[0], 150) << "outline";
    EXPECT_GT(lit(240, 40, 320, 40), 150) << "text";
    // The second child sits 32 x 3 = 96 px along both of the parent's turned
    // axes from the parent's left-top corner: its red quarter is there.
    const double a = 3.14159265 / 6, corner_x = 560 - 48 * std::cos(a) + 48 * std::sin(a),
                 corner_y = 300 - 48 * std::sin(a) - 48 * std::cos(a);
    // With the corner at about (542.4, 234.4), the child's centre comes to about (577.6, 365.6).
    const double cx = corner_x + 96 * std::cos(a) - 96 * std::sin(a), cy = corner_y + 96 * std::sin(a) + 96 * std::cos(a);
    // The child inherits the scale of 3 and is 96 px wide, so the middle of its red quarter lies
    // 24 px back along both turned axes, at about (568.8, 332.8). The parent is white there, so
    // low green also shows that the child is drawn over its parent.
    const double qx = cx - 24 * std::cos(a) + 24 * std::sin(a), qy = cy - 24 * std::sin(a) - 24 * std::cos(a);
    const std::array<int, 3> red = at(static_cast<int>(qx), static_cast<int>(qy));
    EXPECT_GT(red[0], 200) << "child's red quarter";
    EXPECT_LT(red[1], 60) << "child's red quarter";
    // The horizontal line runs from x = 50 to 350 at y = 380. The sample at 100 keeps away from
    // the crossing with the vertical line at 200.
    expect_rgb(at(200 - 100, 380), 255, 255, 0, "the sprite's own line");

    // These rows come bottom up from GL, which is what write_png takes by default.
    std::vector<unsigned char> frame = read_pixels(0, 0, 800, 480);
    const char* dir = std::getenv("ZLT_SCREENSHOT_DIR");
    EXPECT_TRUE(write_png(std::string(dir != nullptr ? dir : ".") + "/sprite_display.png", 800, 480, frame));

    // Switched off, the outline goes with the next frame; the sprite's own lines stay.
    run("game.draw_collision_mode(false)");
    for (int i = 0; i < 6; ++i) scene->step();
    expect_rgb(at(120, 120 - 40), 0, 0, 0, "no outline");
    expect_rgb(at(200 - 100, 380), 255, 255, 0, "the sprite's own line");
}
