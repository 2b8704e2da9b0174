// One fixed scene through the sprite renderer, compared byte for byte with the
// frame it drew when this test was written: faster drawing must not move a
// single pixel. ZLT_WRITE_FRAME=<file.png> writes the frame instead of
// comparing (only when the drawing is meant to change).
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <boost/shared_ptr.hpp>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/transform_2d_pool.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_loader_png.h"
#include "graphics/support/image_writer.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/sprite/sprite_renderer.h"
#include "renderer/support/renderer_window.h"
#include "support/test_support.h"

using zlt::geometry::Transform_2d;
using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Renderer_primitive_type;
using zlt::renderer::Renderer_way_type;
using zlt::renderer::Sprite_renderer;
using zlt::renderer::Sprite_vertices;
using zlt::renderer::Texture_base;
using zlt::renderer::Texture_open_gl_es_2_0_texture_standard;

namespace {

const int frame_w = 256, frame_h = 192;
const Rect<float> whole(0, 0, 1, 1);
const Color<unsigned char> white(255, 255, 255, 255);

std::string golden_path() { return zlt::test::source_dir() + "/tests/sprite/data/sprite_frame.png"; }

// Rows bottom up, as glReadPixels and format-1 bitmaps keep them.
std::string encode_png(const std::vector<unsigned char>& bottom_up, int width, int height) {
    zlt::test::Png_picture picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    // PNG rows run from the top, so the copy starts at the last row: for the 256 by 192 frame that
    // is row 191, at byte 191 * 256 * 4 = 195584.
    for (int row = height - 1; row >= 0; --row) {
        const unsigned char* first = bottom_up.data() + static_cast<size_t>(row) * width * 4;
        picture.rows.emplace_back(first, first + width * 4);
    }
    return zlt::test::write_png(picture);
}

struct Frame_scene : ::testing::Test {
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is drawn through a
        // window that did not open.
        ASSERT_TRUE(window.ok()) << zlt::test::read_file("Log.txt");
        sprites.renderer = &window.renderer;
        // World coordinates from the bottom-left corner, as the world scene sets them.
        sprites.view_matrix.set_translate(-frame_w / 2.0f, -frame_h / 2.0f, 0.0f);
    }

    // Takes ownership of the raw pointer from make_texture. The texels are RGBA, width * height *
    // 4 bytes.
    boost::shared_ptr<Texture_base> texture(int width, int height, const std::vector<unsigned char>& texels) {
        return boost::shared_ptr<Texture_base>(window.make_texture(width, height, texels));
    }

    // Gives the sprite a transform of its own from the pool and hands the same sprite back, so a
    // call can wrap the one that adds it.
    Sprite_renderer::Reference place(Sprite_renderer::Reference sprite, float x, float y, float z, float angle,
                                     float scale_x, float scale_y, int tree, int z_order, int layer) {
        Transform_2d t;
        t.x = x;
        t.y = y;
        t.z = z;
        t.angle = angle;
        t.scale_x = scale_x;
        t.scale_y = scale_y;
        t.tree_order = tree;
        t.z_order = z_order;
        t.layer_order = layer;
        sprite->transform = transforms.new_item(t);
        return sprite;
    }

    // Every blend way, textured and plain, tinted, at several depths, on
    // three layers; rotated, scaled and off-pixel boxes, colour gradients
    // inside one quad, and lines.
    void build_scene() {
        std::vector<unsigned char> soft(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                unsigned char* p = &soft[static_cast<size_t>(y * 16 + x) * 4];
                // Red rises from 0 to 15 * 17 = 255 across, green falls from 255 to 60 over the
                // rows, and blue wraps: at x = y = 15 it is 1575 & 255 = 39.
                p[0] = static_cast<unsigned char>(x * 17);
                p[1] = static_cast<unsigned char>(255 - y * 13);
                p[2] = static_cast<unsigned char>((x * y * 7) & 255);
                p[3] = static_cast<unsigned char>((x + y) * 8);  // 0 to 240: both sides of the alpha test
            }
        std::vector<unsigned char> hard(8 * 8 * 4);
        for (int i = 0; i < 64; ++i) {
            unsigned char* p = &hard[static_cast<size_t>(i) * 4];
            // A checkerboard: texels 0 and 9 are on, 1 and 8 are off. The off texels keep a colour
            // under alpha 0, so letting them through would show in the frame.
            const bool on = ((i % 8) + (i / 8)) % 2 == 0;
            p[0] = on ? 250 : 20;
            p[1] = on ? 200 : 90;
            p[2] = on ? 30 : 240;
            p[3] = on ? 255 : 0;
        }
        const boost::shared_ptr<Texture_base> soft_texture = texture(16, 16, soft), hard_texture = texture(8, 8, hard);
        const Color<unsigned char> tints[] = {white, {255, 128, 64, 200}, {0, 255, 128, 128}, {10, 20, 30, 40},
                                              {200, 200, 255, 255}};
        const Renderer_way_type::Enum ways[] = {Renderer_way_type::opaque, Renderer_way_type::translucent,
                                                Renderer_way_type::add, Renderer_way_type::sub};
        const float depths[] = {-0.5f, 0.0f, 0.5f};
        // Counts on through both boxes of each cell, so the 40 boxes get tree orders 0 to 39 and
        // no two of them share one.
        int tree = 0;
        for (int way = 0; way < 4; ++way)
            for (int column = 0; column < 5; ++column) {
                // Columns stand at 20.5, 67.75, 115, 162.25 and 209.5, so whole, half and quarter
                // pixel positions all occur; rows stand at 22, 66, 110 and 154.
                const float x = 20.5f + column * 47.25f, y = 22.0f + way * 44.0f;
                // Five columns step through five tints, so each blend way meets every tint; way 1
                // starts at the second and reaches white in column 4.
                const Color<unsigned char> tint = tints[(way + column) % 5];
                // A plain box under a textured one, overlapping its neighbour.
                auto plain = sprites.add_box_sprite({}, Rect<float>(-14, -10, 34, 24), white, whole);
                // The vertices stay white; the tint goes into the sprite's own colour, apart from
                // the vertex colours that the gradient below uses.
                plain->color = tint;
                plain->render_way_type = ways[(way + 1) % 4];
                place(plain, x, y, depths[column % 3], 0.0f, 1.0f, 1.0f, tree++, column % 2, way % 3);
                const boost::shared_ptr<Texture_base>& image = column % 2 == 0 ? soft_texture : hard_texture;
                // Column 3 shows only part of the hard texture: of its 8 by 8 texels, 4 by 5
                // starting at texel (2, 1).
                const Rect<float> uv = column == 3 ? Rect<float>(0.25f, 0.125f, 0.5f, 0.625f) : whole;
                auto textured = sprites.add_box_sprite(image, Rect<float>(-16, -16, 32, 32), white, uv);
                textured->color = tint;
                textured->render_way_type = ways[way];
                // In ways 0 and 3 both boxes of a cell get the same depth, in ways 1 and 2
                // different ones. Column 0 is not rotated, column 4 is turned by 1.2; scale_x
                // grows from 1 to 1.75 with the way, scale_y shrinks from 1.5 to 0.7 with the
                // column.
                place(textured, x + 9.75f, y + 5.5f, depths[(column + way) % 3], 0.3f * column, 1.0f + 0.25f * way,
                      1.5f - 0.2f * column, tree++, (column + 1) % 3, (way + column) % 3);
            }
        // Colours that change across one quad, over everything on the top layer.
        auto gradient = sprites.add_sprite(zlt::renderer::Sprite());
        gradient->vertices.reset(new Sprite_vertices);
        Sprite_vertices::set_quad(gradient->vertices->vertices, Rect<float>(-40, -12, 80, 24), whole, white);
        // One colour for each of the quad's six vertices. Entries 1 and 4 match, as do 2 and 3,
        // which leaves four different colours with alpha from 255 down to 16.
        const Color<unsigned char> corners[] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 200},
                                                {0, 0, 255, 200}, {0, 255, 0, 128}, {255, 255, 0, 16}};
        for (int i = 0; i < 6; ++i) {
            auto& v = gradient->vertices->vertices[static_cast<size_t>(i)];
            v.r = corners[i].r;
            v.g = corners[i].g;
            v.b = corners[i].b;
            v.a = corners[i].a;
        }
        gradient->texture = soft_texture;
        gradient->render_way_type = Renderer_way_type::translucent;
        // The boxes use layers 0 to 2, so layer 3 is shared only with the lines, and tree order 0
        // can be used again here.
        place(gradient, 128.0f, 96.0f, 0.25f, -0.2f, 1.0f, 1.0f, 0, 0, 3);
        // Two line segments, blended additively.
        auto lines = sprites.add_sprite(zlt::renderer::Sprite());
        lines->vertices.reset(new Sprite_vertices);
        lines->vertices->vertices.resize(4);
        // Vertices pair up as 0 with 1 and 2 with 3. Placed at (128, 96), the segments run from
        // (28, 16) to (228, 166) and from (28, 166) to (218, 11), inside the frame.
        const float ends[4][2] = {{-100, -80}, {100, 70}, {-100, 70}, {90, -85}};
        for (int i = 0; i < 4; ++i) {
            auto& v = lines->vertices->vertices[static_cast<size_t>(i)];
            v.x = ends[i][0];
            v.y = ends[i][1];
            v.z = 0;
            v.r = 255;
            v.g = static_cast<unsigned char>(60 * i);
            v.b = 100;
            v.a = 180;
            v.u = v.v = 0;
        }
        lines->render_way_type = Renderer_way_type::add;
        lines->primitive_type = Renderer_primitive_type::lines;
        place(lines, 128.0f, 96.0f, -0.25f, 0.0f, 1.0f, 1.0f, 0, 0, 3);
    }

    // The clear comes first because the blended sprites would otherwise add to the previous frame
    // and a second call would differ. The pixels are read before any present, since a buffer swap
    // need not keep the back buffer's contents.
    std::vector<unsigned char> draw_frame() {
        window.renderer.clear();
        sprites.render();
        return window.read_pixels(0, 0, frame_w, frame_h);
    }

    // Members are destroyed in reverse order: the sprites go first, then the transforms, and last
    // the window whose renderer the sprites point to. Keep the window declared first.
    zlt::test::Renderer_window window{frame_w, frame_h};
    zlt::geometry::Transform_2d_pool transforms;
    Sprite_renderer sprites;
};

}  // namespace

TEST_F(Frame_scene, Frame_equals_the_recorded_one_byte_for_byte) {
    build_scene();
    const std::vector<unsigned char> frame = draw_frame();
    // All four channels are compared here, alpha included. Checking this before the recorded
    // picture tells drawing that is not repeatable from drawing that has changed.
    ASSERT_EQ(draw_frame(), frame) << "a second draw of the same scene differs";
    // Switching between the programs and their untinted twins leaves no
    // graphics error behind.
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("Error"), std::string::npos) << zlt::test::read_file("Log.txt");
    // A frame that failed the repeat check never gets here, so it cannot be recorded. The skip
    // ends the test before the comparison, and a recording run is not reported as a pass.
    if (const char* write = std::getenv("ZLT_WRITE_FRAME")) {
        zlt::test::write_file(write, encode_png(frame, frame_w, frame_h));
        GTEST_SKIP() << "frame written to " << write;
    }
    std::istringstream file(zlt::test::read_file(golden_path()));
    zlt::graphics::Bitmap golden;
    ASSERT_EQ(zlt::graphics::Bitmap_loader_png::load_stream(file, golden), 1) << golden_path();
    // The loop below indexes golden.pixels with offsets from the drawn frame, so another size has
    // to end the test here.
    ASSERT_EQ(golden.width, frame_w);
    ASSERT_EQ(golden.height, frame_h);
    // Colours only: the back buffer of a software rasteriser keeps an alpha
    // channel of its own (it makes reading frames back a plain copy), which
    // no window shows.
    size_t differing = 0, first = frame.size();
    for (size_t i = 0; i < frame.size(); ++i)
        if (i % 4 != 3 && frame[i] != golden.pixels[i]) {
            ++differing;
            if (first == frame.size()) first = i;
        }
    if (differing > 0) {
        zlt::test::write_file("sprite_frame_seen.png", encode_png(frame, frame_w, frame_h));
        // Byte index to pixel: if first is 1050, 1050 / 4 = 262, which is column 262 % 256 = 6 of
        // row 262 / 256 = 1.
        ADD_FAILURE() << differing << " colour bytes differ, the first at pixel (" << first / 4 % frame_w << ", "
                      << first / 4 / frame_w << ") from the bottom left; the frame is in sprite_frame_seen.png";
    }
}

TEST_F(Frame_scene, Window_shows_the_drawn_frame_unchanged) {
    build_scene();
    // X does not define what XGetImage returns for parts hidden by another window, so the window
    // must be on top before its picture is read.
    window.raise();
    const std::vector<unsigned char> frame = draw_frame();
    window.renderer.present();
    Display* display = static_cast<Display*>(window.handle.display);
    // Waits until the server has handled the requests sent on this connection; False leaves
    // waiting events in the queue.
    XSync(display, False);
    XImage* image = XGetImage(display, static_cast<Window>(window.handle.window), 0, 0, frame_w, frame_h, AllPlanes,
                              ZPixmap);
    ASSERT_NE(image, nullptr);
    size_t differing = 0;
    for (int y = 0; y < frame_h; ++y)
        for (int x = 0; x < frame_w; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            // X image rows run from the top and the frame's from the bottom: y = 0 is compared
            // with frame row 191.
            const unsigned char* drawn = &frame[(static_cast<size_t>(frame_h - 1 - y) * frame_w + x) * 4];
            // Each mask cuts out one channel and the count of its trailing zeros shifts it down:
            // with a red mask of 0xff0000, 0x123456 gives 0x12. The values match the drawn bytes
            // only on a visual with eight bits per channel.
            const unsigned long shown[3] = {(value & image->red_mask) >> __builtin_ctzl(image->red_mask),
                                            (value & image->green_mask) >> __builtin_ctzl(image->green_mask),
                                            (value & image->blue_mask) >> __builtin_ctzl(image->blue_mask)};
            // Counts channels, not pixels, so one wrong pixel adds up to 3; a single check after
            // the loop reports them together.
            for (int c = 0; c < 3; ++c) differing += shown[c] != drawn[c] ? 1 : 0;
        }
    XDestroyImage(image);
    EXPECT_EQ(differing, 0u);
}
