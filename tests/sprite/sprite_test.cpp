/*
 * Checks a Sprite's defaults, the generators that rewrite its quad, its copy-on-write geometry and
 * what releasing it leaves behind. Geometry is held by shared pointers, so the tests compare
 * addresses before and after a write to tell a private copy from an edit in place. expect_quad
 * holds the six-vertex layout that generated quads are measured against.
 */
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include "geometry/transform_2d_pool.h"
#include "renderer/sprite/sprite.h"
#include "renderer/sprite/sprite_renderer.h"
#include "renderer/texture_standard.h"

using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Sprite;
using zlt::renderer::Sprite_renderer;
using zlt::renderer::Sprite_vertices;
using zlt::renderer::Texture_base;
using zlt::renderer::Texture_standard;

namespace {

// Only the size is filled in; generate_rect_vertices divides pixel coordinates by it.
boost::shared_ptr<Texture_base> texture_of(unsigned w, unsigned h) {
    Texture_standard* texture = new Texture_standard(nullptr, nullptr);
    texture->set_width(w);
    texture->set_height(h);
    return boost::shared_ptr<Texture_base>(texture);
}

const Color<unsigned char> white(255, 255, 255, 255);

void expect_quad(const Sprite_vertices& quad, Rect<float> d, Rect<float> uv, Color<unsigned char> c) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(quad.vertices.size(), 6u);
    // Vertices 0 to 2 are the triangle at the (x, y) corner. Vertex 3 repeats 2 and vertex 4
    // repeats 1 along the diagonal, and 5 is the opposite corner.
    const float px[6] = {d.x, d.x + d.width, d.x, d.x, d.x + d.width, d.x + d.width};
    const float py[6] = {d.y, d.y, d.y + d.height, d.y + d.height, d.y, d.y + d.height};
    const float pu[6] = {uv.x, uv.x + uv.width, uv.x, uv.x, uv.x + uv.width, uv.x + uv.width};
    const float pv[6] = {uv.y, uv.y, uv.y + uv.height, uv.y + uv.height, uv.y, uv.y + uv.height};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Sprite_vertices::Vertex& v = quad.vertices[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(v.x, px[i]);
        EXPECT_FLOAT_EQ(v.y, py[i]);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
        EXPECT_FLOAT_EQ(v.u, pu[i]);
        EXPECT_FLOAT_EQ(v.v, pv[i]);
        EXPECT_EQ(v.r, c.r);
        EXPECT_EQ(v.g, c.g);
        EXPECT_EQ(v.b, c.b);
        EXPECT_EQ(v.a, c.a);
    }
}

}  // namespace

TEST(Sprite, Defaults) {
    Sprite sprite;
    EXPECT_FALSE(sprite.transform.is_available());
    EXPECT_FALSE(sprite.texture);
    EXPECT_FALSE(sprite.vertices);
    EXPECT_EQ(sprite.color.r, 255);
    EXPECT_EQ(sprite.color.a, 255);
    EXPECT_EQ(sprite.render_way_type, 1);
    EXPECT_EQ(sprite.visible, 1);
    EXPECT_EQ(sprite.primitive_type, 0);
    EXPECT_FALSE(sprite.render_hook.is_linked());
    EXPECT_FALSE(sprite.space_hook.is_linked());
    // Code that walks a list gets from a hook to its sprite through owner, so both hooks must name
    // the object they sit in.
    EXPECT_EQ(sprite.space_hook.owner, &sprite);
    EXPECT_EQ(sprite.render_hook.owner, &sprite);
}

TEST(Sprite, Shared_box_geometry_is_copied_on_write) {
    // No renderer is set: adding boxes works without one, and nothing is rendered here.
    Sprite_renderer sprites;
    auto texture = texture_of(64, 64);
    Rect<float> rect(0, 0, 32, 32), uv(0, 0, 1, 1);
    auto a = sprites.add_box_sprite(texture, rect, white, uv);
    auto b = sprites.add_box_sprite(texture, rect, white, uv);
    ASSERT_EQ(a->vertices.get(), b->vertices.get());
    // A plain pointer, since another shared_ptr would count as one more owner of the geometry.
    const Sprite_vertices* shared = b->vertices.get();

    // The source rectangle comes first and is in texture pixels, so 16 of 64 becomes 0.25; the
    // second one is the box's place.
    a->generate_rect_vertices(Rect<float>(0, 0, 16, 16), Rect<float>(5, 6, 7, 8), Color<unsigned char>(1, 2, 3, 4));
    EXPECT_NE(a->vertices.get(), shared);
    EXPECT_EQ(b->vertices.get(), shared);
    expect_quad(*b->vertices, rect, uv, white);
    expect_quad(*a->vertices, Rect<float>(5, 6, 7, 8), Rect<float>(0, 0, 0.25f, 0.25f), Color<unsigned char>(1, 2, 3, 4));

    // A private array is edited in place.
    const Sprite_vertices* own = a->vertices.get();
    a->generate_rect_vertices_texcood(uv, rect, white);
    EXPECT_EQ(a->vertices.get(), own);
}

TEST(Sprite, Texture_pixels_become_texture_coordinates) {
    Sprite sprite;
    sprite.texture = texture_of(256, 128);
    sprite.vertices.reset(new Sprite_vertices);
    // Each axis is divided by its own size: 64 / 256 and 32 / 128 both give 0.25, 128 / 256 and 64
    // / 128 both give 0.5.
    sprite.generate_rect_vertices(Rect<float>(64, 32, 128, 64), Rect<float>(-10, -20, 100, 50), white);
    expect_quad(*sprite.vertices, Rect<float>(-10, -20, 100, 50), Rect<float>(0.25f, 0.25f, 0.5f, 0.5f), white);
}

TEST(Sprite, Without_texture_the_whole_range_is_mapped) {
    Sprite sprite;
    sprite.vertices.reset(new Sprite_vertices);
    // There is no size to divide by, so the source rectangle is ignored and the coordinates run
    // from 0 to 1.
    sprite.generate_rect_vertices(Rect<float>(64, 32, 128, 64), Rect<float>(1, 2, 3, 4), white);
    expect_quad(*sprite.vertices, Rect<float>(1, 2, 3, 4), Rect<float>(0, 0, 1, 1), white);
}

TEST(Sprite, Texcood_generator_takes_coordinates_unchanged) {
    Sprite sprite;
    // The texture is there to show that its size has no influence: divided by 256, the 0.5 would
    // all but vanish.
    sprite.texture = texture_of(256, 128);
    sprite.vertices.reset(new Sprite_vertices);
    sprite.generate_rect_vertices_texcood(Rect<float>(0.5f, 0.125f, 0.25f, 0.75f), Rect<float>(0, 0, 10, 10), white);
    expect_quad(*sprite.vertices, Rect<float>(0, 0, 10, 10), Rect<float>(0.5f, 0.125f, 0.25f, 0.75f), white);
}

TEST(Sprite, Eight_vertices_become_six) {
    Sprite sprite;
    sprite.vertices.reset(new Sprite_vertices);
    sprite.vertices->vertices.resize(8);
    sprite.generate_rect_vertices_texcood(Rect<float>(0, 0, 1, 1), Rect<float>(0, 0, 2, 2), white);
    // The array is cut to the quad's length; two leftover vertices would be handed on for drawing
    // with it.
    EXPECT_EQ(sprite.vertices->vertices.size(), 6u);
}

TEST(Sprite, Generator_on_a_sprite_without_geometry_gives_it_its_own) {
    Sprite sprite;
    // The generator creates the missing geometry itself, unlike get_vertices_pointer_write, which
    // returns an empty pointer in that case.
    sprite.generate_rect_vertices(Rect<float>(0, 0, 1, 1), Rect<float>(0, 0, 2, 2), white);
    ASSERT_TRUE(sprite.vertices);
    EXPECT_EQ(sprite.vertices->vertices.size(), 6u);
}

TEST(Sprite, Write_pointer_is_private_and_keeps_the_content) {
    Sprite a, b;
    EXPECT_FALSE(a.get_vertices_pointer_write());
    a.vertices.reset(new Sprite_vertices);
    a.vertices->vertices.resize(3);
    a.vertices->vertices[2].x = 42.0f;
    b.vertices = a.vertices;
    // A reference to b's own pointer, already switched to the copy, so what is written through it
    // changes b and not a.
    boost::shared_ptr<Sprite_vertices>& writable = b.get_vertices_pointer_write();
    EXPECT_NE(writable.get(), a.vertices.get());
    ASSERT_EQ(writable->vertices.size(), 3u);
    EXPECT_FLOAT_EQ(writable->vertices[2].x, 42.0f);
    writable->vertices[2].x = 7.0f;
    EXPECT_FLOAT_EQ(a.vertices->vertices[2].x, 42.0f);
    // Now alone: in place.
    EXPECT_EQ(&a.get_vertices_pointer_write(), &a.vertices);
    EXPECT_EQ(a.vertices.use_count(), 1);
}

TEST(Sprite, Release_empties_the_transform_and_leaves_the_space_but_keeps_the_texture) {
    // Declared before the renderer so that it outlives the sprites whose transforms refer to it.
    zlt::geometry::Transform_2d_pool transforms;
    Sprite_renderer sprites;
    auto texture = texture_of(32, 32);
    auto sprite = sprites.add_box_sprite(texture, Rect<float>(0, 0, 32, 32), white, Rect<float>(0, 0, 1, 1));
    sprite->transform = transforms.new_item(zlt::geometry::Transform_2d());
    ASSERT_EQ(sprites.get_space_list(0).size(), 1u);
    // Releasing empties the handle, so the slot's address is kept to look at what stays in it.
    Sprite* slot = sprite.item;
    // A baseline taken while the sprite is alive; the checks below depend on changes to it, not on
    // the number itself.
    long owners = texture.use_count();

    sprite.release();
    EXPECT_FALSE(sprite.is_available());
    EXPECT_FALSE(slot->transform.is_available());
    EXPECT_TRUE(sprites.get_space_list(0).empty());
    EXPECT_EQ(texture.use_count(), owners);  // still held by the freed slot

    // Reusing the slot drops what the old sprite held.
    auto next = sprites.add_sprite(Sprite());
    // The freed slot is handed out again for the next sprite, which the count below depends on.
    EXPECT_EQ(next.item, slot);
    // The new sprite has no texture, and writing it over the old content gives up exactly one
    // reference.
    EXPECT_EQ(texture.use_count(), owners - 1);
}
