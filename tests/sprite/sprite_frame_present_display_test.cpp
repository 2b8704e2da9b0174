// Which frames go to the window again where frames are read back (the
// shared-memory present): a frame identical to the one on screen is neither
// drawn nor shown; every change, and every loss of the window's picture, is.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "geometry/transform_2d_pool.h"
#include "graphics/bitmap.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/sprite/sprite_renderer.h"
#include "renderer/support/renderer_window.h"
#include "support/test_support.h"

namespace {

using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Open_gl_es_2_0_present_choice;
using zlt::renderer::Sprite_renderer;
using zlt::renderer::Texture_base;
using Rgb = std::array<int, 3>;

constexpr int width = 200, height = 120;
const Rect<float> whole(0, 0, 1, 1);

std::vector<unsigned char> texels_of(Rgb c) {
    std::vector<unsigned char> texels;
    for (int i = 0; i < 4; ++i)
        texels.insert(texels.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                     static_cast<unsigned char>(c[2]), 255});
    return texels;
}

template <class Condition>
bool within_seconds(double seconds, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// With the overlap of the player's main loop (the parameter) frames go to
// the window from the present thread; each frame is looked at once every
// frame presented is there.
struct Frame_present : ::testing::TestWithParam<bool> {
    void SetUp() override {
        ASSERT_TRUE(window.ok()) << zlt::test::read_file("Log.txt");
        ASSERT_EQ(window.renderer.get_present_choice().way, Open_gl_es_2_0_present_choice::Way::shared_memory)
            << zlt::test::read_file("Log.txt");
        window.renderer.set_present_overlap(GetParam());
        ASSERT_EQ(window.renderer.is_present_thread_on(), GetParam()) << zlt::test::read_file("Log.txt");
        sprites.renderer = &window.renderer;
        sprites.view_matrix.set_translate(-width / 2.0f, -height / 2.0f, 0.0f);
        texture.reset(window.make_texture(2, 2, texels_of(picture_colour)));
        box = place(sprites.add_box_sprite({}, Rect<float>(-10, -10, 20, 20), Color<unsigned char>(255, 255, 255, 255),
                                           whole),
                    box_x);
        box->color = Color<unsigned char>(0, 255, 0, 255);
        picture = place(sprites.add_box_sprite(texture, Rect<float>(-10, -10, 20, 20),
                                               Color<unsigned char>(255, 255, 255, 255), whole),
                        150);
    }

    Sprite_renderer::Reference place(Sprite_renderer::Reference sprite, float x) {
        zlt::geometry::Transform_2d t;
        t.x = x;
        t.y = 60;
        sprite->transform = transforms.new_item(t);
        return sprite;
    }

    void upload(Rgb c) {
        zlt::graphics::Bitmap bitmap;
        bitmap.allocate(1, 2, 2);
        bitmap.pixels = texels_of(c);
        ASSERT_EQ(static_cast<zlt::renderer::Texture_open_gl_es_2_0_texture_standard*>(texture.get())
                      ->load_from_bitmap(bitmap, 0),
                  1);
    }

    // Covers the window with another one and takes that away again; SDL
    // repaints the uncovered window with its own blank image.
    void cover_and_uncover() {
        Display* d = static_cast<Display*>(window.handle.display);
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, static_cast<Window>(window.handle.window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(other, DefaultScreen(other));
        const Window cover = XCreateWindow(other, DefaultRootWindow(other), x, y, width, height, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(other, cover);
        XSync(other, False);
        XDestroyWindow(other, cover);
        XCloseDisplay(other);
        ASSERT_TRUE(within_seconds(10, [&] {
            SDL_PumpEvents();
            return window.window_pixel(5, 5) == Rgb{0, 0, 0};
        })) << "the uncovered window was not repainted blank";
    }

    // One frame as the player draws it; true when it went to the window.
    bool frame(const std::function<void()>& during = {}, bool cleared = true) {
        const uint64_t before = window.renderer.get_presented_count();
        if (cleared) window.renderer.clear();
        sprites.render();
        if (during) during();
        window.renderer.present();
        window.renderer.finish_present();
        return window.renderer.get_presented_count() != before;
    }

    zlt::test::Renderer_window window{width, height};
    zlt::geometry::Transform_2d_pool transforms;
    Sprite_renderer sprites;
    boost::shared_ptr<Texture_base> texture;
    Sprite_renderer::Reference box, picture;
    float box_x = 50;
    int screen_h = height;
    Rgb picture_colour{255, 0, 0};
    Rgb background{64, 89, 89};
};

}  // namespace

TEST_P(Frame_present, only_a_changed_frame_or_a_lost_picture_is_shown_again) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> during;
        bool presented;
        // The box's place and colour and the picture's colour seen in the window.
        Rgb box_colour;
        Rgb picture_seen;
        bool cleared = true;
        // 1: the first frame at a new size, 2: the one after it.
        int at_new_size = 0;
    };
    const Rgb green{0, 255, 0}, blue{0, 0, 255}, red{255, 0, 0}, yellow{255, 255, 0}, cyan{0, 255, 255};
    auto move_box = [this](float x) {
        box_x = x;
        zlt::geometry::Transform_2d& t = box->transform->value;
        if (t.matrix_dirty == 0) t.change();
        t.x = x;
    };
    const Case cases[] = {
        {"the first frame", {}, {}, true, green, red},
        {"nothing changed", {}, {}, false, green, red},
        {"nothing changed again", {}, {}, false, green, red},
        {"a moved sprite", [&] { move_box(80); }, {}, true, green, red},
        {"a sprite's colour", [&] { box->color = Color<unsigned char>(0, 0, 255, 255); }, {}, true, blue, red},
        {"nothing changed after a change", {}, {}, false, blue, red},
        {"the clear colour",
         [&] {
             window.renderer.set_clear_color(Color<float>(0.0f, 0.0f, 0.5f, 1.0f));
             background = {0, 0, 128};
         },
         {}, true, blue, red},
        {"a texture's texels uploaded again", [&] { upload(yellow); }, {}, true, blue, yellow},
        {"nothing changed after an upload", {}, {}, false, blue, yellow},
        // Drawing held back keeps the texels it was asked for; the next frame shows the new ones.
        {"an upload after the batch that uses it", {}, [&] { upload(cyan); }, true, blue, yellow},
        {"the frame after that upload", {}, {}, true, blue, cyan},
        {"nothing changed after the late upload", {}, {}, false, blue, cyan},
        {"a debug draw over the frame", {},
         [&] { window.renderer.draw_rect_color(Rect<float>(-100, 30, 20, 30), 0.0f, Color<unsigned char>(255, 0, 255, 255)); },
         true, blue, cyan},
        {"the frame after a debug draw", {}, {}, true, blue, cyan},
        {"nothing changed after a debug draw", {}, {}, false, blue, cyan},
        // Without a clear a frame draws over the last one: never the same.
        {"a frame without a clear", {}, {}, true, blue, cyan, false},
        {"the same frame without a clear", {}, {}, true, blue, cyan, false},
        {"a cleared frame after those", {}, {}, true, blue, cyan},
        {"nothing changed after the cleared frame", {}, {}, false, blue, cyan},
        {"the window covered and uncovered", [&] { cover_and_uncover(); }, {}, true, blue, cyan},
        {"nothing changed after the expose", {}, {}, false, blue, cyan},
        {"an expose posted by SDL", [&] { window.renderer.invalidate_window(); }, {}, true, blue, cyan},
        {"another way to present", [&] { window.renderer.set_paced(true); }, {}, true, blue, cyan},
        {"nothing changed for a second",
         [] { std::this_thread::sleep_for(std::chrono::milliseconds(1050)); }, {}, true, blue, cyan},
        {"nothing changed after the second", {}, {}, false, blue, cyan},
        {"a resize",
         [&] {
             screen_h = height + 40;
             ASSERT_NE(SDL_SetVideoMode(width, screen_h, 0, 0), nullptr);
             window.renderer.set_screen_size(zlt::renderer::Renderer_base::Screen_size(width, screen_h));
             sprites.view_matrix.set_translate(-width / 2.0f, -screen_h / 2.0f, 0.0f);
         },
         {}, true, {}, {}, true, 1},
        // The first frame at a new size is swapped before the buffers have
        // the size (its picture is not looked at): the next one shows it.
        // From the present thread the first one has the size and is shown.
        {"the frame after a resize", {}, {}, true, blue, cyan, true, 2},
        {"nothing changed after a resize", {}, {}, false, blue, cyan},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        if (GetParam() && c.at_new_size == 1) {
            c.box_colour = blue;
            c.picture_seen = cyan;
        }
        if (GetParam() && c.at_new_size == 2) c.presented = false;
        if (c.change) c.change();
        EXPECT_EQ(frame(c.during, c.cleared), c.presented);
        if (c.box_colour == Rgb{}) continue;
        // Sprites at y 60 from the bottom; the window's rows run from the top.
        const int row = screen_h - 60;
        zlt::test::expect_rgb(window.window_pixel(static_cast<int>(box_x), row), c.box_colour[0], c.box_colour[1],
                              c.box_colour[2], 1, "box");
        zlt::test::expect_rgb(window.window_pixel(150, row), c.picture_seen[0], c.picture_seen[1], c.picture_seen[2], 1,
                              "picture");
        const Rgb debug = window.window_pixel(5, 10);
        if (std::string(c.what) == "a debug draw over the frame")
            zlt::test::expect_rgb(debug, 255, 0, 255, 1, "debug rectangle");
        else
            zlt::test::expect_rgb(debug, background[0], background[1], background[2], 1, "background");
        zlt::test::expect_rgb(window.window_pixel(box_x == 80 ? 50 : 80, row), background[0], background[1],
                              background[2], 1, "where the box is not");
    }
}

INSTANTIATE_TEST_SUITE_P(Presents, Frame_present, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "from_the_present_thread" : "at_the_present");
                         });
