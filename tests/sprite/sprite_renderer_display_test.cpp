#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <array>
#include <cstdlib>
#include <vector>

#include "geometry/transform_2d_pool.h"
#include "graphics/bitmap.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/sprite/sprite_renderer.h"
#include "renderer/support/renderer_window.h"

using zlt::geometry::Transform_2d;
using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Renderer_way_type;
using zlt::renderer::Sprite_renderer;
using zlt::renderer::Texture_base;
using zlt::renderer::Texture_open_gl_es_2_0_texture_standard;

namespace {

const Rect<float> whole(0, 0, 1, 1);
const Color<unsigned char> white(255, 255, 255, 255);

struct Sprite_display : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(window.ok());
        sprites.renderer = &window.renderer;
        window.renderer.set_clear_color(zlt::graphics::Color<float>(0, 0, 0, 1));
        window.renderer.clear();
    }
    // A plain box of one colour, as the world object generator makes it.
    Sprite_renderer::Reference box(Rect<float> rect, Color<unsigned char> color, int tree, int z, int layer) {
        auto sprite = sprites.add_box_sprite({}, rect, white, whole);
        sprite->color = color;
        Transform_2d t;
        t.tree_order = tree;
        t.z_order = z;
        t.layer_order = layer;
        sprite->transform = transforms.new_item(t);
        return sprite;
    }
    // Viewport pixels have their origin at the window's centre.
    std::array<int, 4> at(int x, int y) { return window.pixel(400 + x, 240 + y); }

    zlt::test::Renderer_window window;
    zlt::geometry::Transform_2d_pool transforms;
    Sprite_renderer sprites;
};

}  // namespace

TEST_F(Sprite_display, Overlaps_show_layer_then_z_then_tree_then_list_order) {
    const Color<unsigned char> red(255, 0, 0, 255), green(0, 255, 0, 255);
    // Filed in the opposite of the drawing order wherever a key decides.
    box(Rect<float>(-300, 0, 100, 100), red, 0, 0, 2);     // layer 2 over
    box(Rect<float>(-250, 50, 100, 100), green, 0, 9, 1);  // layer 1, whatever its z
    box(Rect<float>(-100, 0, 100, 100), red, 0, 3, 1);     // z 3 over
    box(Rect<float>(-50, 50, 100, 100), green, 0, 1, 1);   // z 1
    box(Rect<float>(100, 0, 100, 100), red, 5, 0, 0);      // tree 5 over
    box(Rect<float>(150, 50, 100, 100), green, 4, 0, 0);   // tree 4
    box(Rect<float>(100, -200, 100, 100), green, 0, 0, 0); // equal keys: list order decides
    box(Rect<float>(150, -150, 100, 100), red, 0, 0, 0);
    sprites.render();
    zlt::test::expect_rgb(at(-225, 75), 255, 0, 0);
    zlt::test::expect_rgb(at(-25, 75), 255, 0, 0);
    zlt::test::expect_rgb(at(175, 75), 255, 0, 0);
    zlt::test::expect_rgb(at(175, -125), 255, 0, 0);
    // Outside the overlaps each box shows its own colour; the background stays.
    zlt::test::expect_rgb(at(-175, 125), 0, 255, 0);
    zlt::test::expect_rgb(at(-290, 10), 255, 0, 0);
    zlt::test::expect_rgb(at(0, -100), 0, 0, 0);
    EXPECT_EQ(sprites.get_draw_call_count(), 1u);
}

TEST_F(Sprite_display, Colour_tint_and_textures_reach_the_pixels) {
    boost::shared_ptr<Texture_base> texture(window.renderer.get_texture_standard());
    auto* gl = static_cast<Texture_open_gl_es_2_0_texture_standard*>(texture.get());
    zlt::graphics::Bitmap bitmap;
    // Left half opaque blue, right half fully transparent.
    bitmap.format = 1;
    bitmap.width = bitmap.height = 4;
    bitmap.pixels.assign(4 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            unsigned char* p = &bitmap.pixels[static_cast<size_t>(y * 4 + x) * 4];
            p[2] = 255;
            p[3] = 255;
        }
    gl->set_format(1);
    gl->set_width(4);
    gl->set_height(4);
    ASSERT_EQ(gl->init(), 1);
    gl->load_from_bitmap(bitmap, 0);

    // The tinted box: white vertices times (255, 128, 0).
    box(Rect<float>(-300, -50, 100, 100), Color<unsigned char>(255, 128, 0, 255), 0, 0, 0);
    // Opaque textured (alpha test): the transparent half is dropped.
    auto opaque = sprites.add_box_sprite(texture, Rect<float>(-100, -50, 200, 100), white, whole);
    opaque->render_way_type = Renderer_way_type::opaque;
    // Additive over the tinted box's colour.
    auto added = sprites.add_box_sprite(texture, Rect<float>(200, -50, 200, 100), white, whole);
    added->render_way_type = Renderer_way_type::add;
    box(Rect<float>(200, -50, 200, 100), Color<unsigned char>(255, 0, 0, 255), -1, 0, 0);  // drawn first
    sprites.render();
    zlt::test::expect_rgb(at(-250, 0), 255, 128, 0);
    zlt::test::expect_rgb(at(-50, 0), 0, 0, 255);   // left half of the texture
    zlt::test::expect_rgb(at(50, 0), 0, 0, 0);      // discarded by the alpha test
    zlt::test::expect_rgb(at(250, 0), 255, 0, 255); // red plus blue
    zlt::test::expect_rgb(at(350, 0), 255, 0, 0);   // transparent texels add nothing
    // The two plain boxes (the red one sorts first by its tree order) are one
    // run of the colour program, then the alpha-test and colour-texture programs.
    EXPECT_EQ(sprites.get_draw_call_count(), 3u);
}

TEST_F(Sprite_display, Text_texture_holds_the_text_at_the_top_of_its_area) {
    boost::shared_ptr<Texture_base> texture(window.renderer.get_texture_standard());
    auto* gl = static_cast<Texture_open_gl_es_2_0_texture_standard*>(texture.get());
    auto* loader = new zlt::renderer::Texture_loader_standard_font_device;
    loader->point_size = 16;
    loader->color = Color<unsigned char>(255, 255, 0, 255);
    loader->text = "Text";
    loader->area = Rect<int>(0, 0, 100, 30);
    texture->set_loader(loader);
    ASSERT_EQ(loader->restore_data(), 1);
    ASSERT_EQ(loader->restore_device(), 1);
    ASSERT_NE(gl->get_graphics_name(), 0u);
    std::vector<unsigned char> texels = window.read_texture(gl->get_graphics_name(), 128, 32);
    ASSERT_EQ(texels.size(), 128u * 32u * 4u);
    int text_texels = 0;
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 128; ++column) {
            const unsigned char* t = &texels[static_cast<size_t>(row * 128 + column) * 4];
            if (t[3] == 0) continue;
            // Only the rows 14 to 29 of the text, only in its colour.
            EXPECT_GE(row, 30 - 16);
            EXPECT_LT(row, 30);
            EXPECT_EQ(t[0], 255);
            EXPECT_EQ(t[1], 255);
            EXPECT_EQ(t[2], 0);
            ++text_texels;
        }
    EXPECT_GT(text_texels, 30);
    // Above the area the texture is transparent white.
    const unsigned char* top = &texels[static_cast<size_t>(31 * 128 + 5) * 4];
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[3], 0);

    // Redrawing a shorter text changes the texture in place.
    loader->text = "T";
    loader->redraw();
    std::vector<unsigned char> again = window.read_texture(gl->get_graphics_name(), 128, 32);
    int after = 0;
    for (size_t i = 3; i < again.size(); i += 4) after += again[i] != 0;
    EXPECT_GT(after, 0);
    EXPECT_LT(after, text_texels);
    EXPECT_EQ(texture->get_width(), 128u);
}
