#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <array>
#include <cstdlib>
#include <vector>

#include "graphics/bitmap.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/sprite/sprite_renderer.h"
#include "renderer/support/renderer_window.h"

using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Sprite;
using zlt::renderer::Sprite_renderer;
using zlt::renderer::Sprite_vertices;
using zlt::renderer::Texture_base;
using zlt::renderer::Texture_open_gl_es_2_0_texture_standard;

// Quads are drawn through indices over four of their six vertices; these
// check that what reaches the pixels is still exactly the vertex list.
namespace {

const Rect<float> whole(0, 0, 1, 1);
const Color<unsigned char> red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255),
    white(255, 255, 255, 255);

struct Quad_list_display : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(window.ok());
        sprites.renderer = &window.renderer;
        window.renderer.set_clear_color(zlt::graphics::Color<float>(0, 0, 0, 1));
        window.renderer.clear();
    }
    // Viewport pixels have their origin at the window's centre.
    std::array<int, 4> at(int x, int y) { return window.pixel(400 + x, 240 + y); }
    static Sprite_vertices::Vertex vertex(float x, float y, Color<unsigned char> c) {
        Sprite_vertices::Vertex v{};
        v.x = x;
        v.y = y;
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
        v.a = c.a;
        return v;
    }
    void add_shape(std::vector<Sprite_vertices::Vertex> vertices) {
        Sprite shape;
        shape.vertices.reset(new Sprite_vertices);
        shape.vertices->vertices = std::move(vertices);
        sprites.add_sprite(shape);
    }

    zlt::test::Renderer_window window;
    Sprite_renderer sprites;
};

}  // namespace

TEST_F(Quad_list_display, A_run_longer_than_one_index_chunk_draws_every_quad_in_place) {
    boost::shared_ptr<Texture_base> texture(window.renderer.get_texture_standard());
    auto* gl = static_cast<Texture_open_gl_es_2_0_texture_standard*>(texture.get());
    zlt::graphics::Bitmap bitmap;
    bitmap.format = 1;
    bitmap.width = bitmap.height = 1;
    bitmap.pixels.assign(4, 255);
    gl->set_format(1);
    gl->set_width(1);
    gl->set_height(1);
    ASSERT_EQ(gl->init(), 1);
    gl->load_from_bitmap(bitmap, 0);

    // 16-bit indices cover 10922 quads a chunk: the red quad ends the first
    // chunk, blue and white begin the second.
    const int first_chunk = 65532 / 6;
    for (int i = 0; i < first_chunk - 1; ++i) sprites.add_box_sprite(texture, Rect<float>(-300, -20, 40, 40), green, whole);
    sprites.add_box_sprite(texture, Rect<float>(-100, -20, 40, 40), red, whole);
    sprites.add_box_sprite(texture, Rect<float>(100, -20, 40, 40), blue, whole);
    sprites.add_box_sprite(texture, Rect<float>(300, -20, 40, 40), white, whole);
    sprites.render();
    EXPECT_EQ(sprites.get_draw_call_count(), 1u);
    EXPECT_EQ(sprites.vertex_buffer.size(), static_cast<size_t>(first_chunk + 2) * 6);
    zlt::test::expect_rgb(at(-280, 0), 0, 255, 0);
    zlt::test::expect_rgb(at(-80, 0), 255, 0, 0);
    zlt::test::expect_rgb(at(120, 0), 0, 0, 255);
    zlt::test::expect_rgb(at(320, 0), 255, 255, 255);
    zlt::test::expect_rgb(at(0, 0), 0, 0, 0);
    zlt::test::expect_rgb(at(200, 0), 0, 0, 0);
}

TEST_F(Quad_list_display, Six_vertices_that_are_no_quad_draw_their_own_triangles) {
    // Two separate triangles: read as a quad, the second would span the gap.
    add_shape({vertex(-300, -100, red), vertex(-200, -100, red), vertex(-300, 0, red),
               vertex(-100, 0, green), vertex(0, 0, green), vertex(0, 100, green)});
    // A quad split on its diagonal whose halves differ only in colour: the
    // repeated corners are equal in position but not in bytes.
    add_shape({vertex(100, -100, red), vertex(300, -100, red), vertex(100, 100, red),
               vertex(100, 100, green), vertex(300, -100, green), vertex(300, 100, green)});
    sprites.render();
    zlt::test::expect_rgb(at(-280, -80), 255, 0, 0);
    zlt::test::expect_rgb(at(-20, 60), 0, 255, 0);
    zlt::test::expect_rgb(at(-150, 0), 0, 0, 0);
    zlt::test::expect_rgb(at(-60, -60), 0, 0, 0);
    zlt::test::expect_rgb(at(120, -80), 255, 0, 0);
    // Just above the diagonal: green all through, no blend from red corners.
    zlt::test::expect_rgb(at(204, 4), 0, 255, 0);
    zlt::test::expect_rgb(at(280, 80), 0, 255, 0);
    EXPECT_EQ(sprites.get_draw_call_count(), 1u);
}
