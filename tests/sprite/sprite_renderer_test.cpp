/*
 * Runs Sprite_renderer against a Recording_renderer and checks order, batching, program choice,
 * colours and projection from the recorded draws instead of pixels. In the ordering and batching
 * tests box() files sprites whose x is their id, place() gives them sort keys, render() turns the
 * current space's list into draws and drawn_ids() reads the ids back. Recorded draws pile up over
 * render() calls, so a test that looks at the draws of a later call clears them first.
 */
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/transform_2d_pool.h"
#include "renderer/sprite/sprite_renderer.h"
#include "renderer/texture_standard.h"
#include "sprite/support/recording_renderer.h"

using zlt::geometry::Transform_2d;
using zlt::geometry::Transform_2d_pool;
using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Sprite;
using zlt::renderer::Sprite_renderer;
using zlt::renderer::Sprite_vertices;
using zlt::renderer::Texture_base;
using zlt::renderer::Texture_standard;
using zlt::test::Recording_renderer;

namespace {

const Color<unsigned char> white(255, 255, 255, 255);
const Rect<float> whole(0, 0, 1, 1);

// No image is loaded; the tests need only a distinct pointer and a size. The size matters where an
// opaque sprite's scale decides between alpha test and blending.
boost::shared_ptr<Texture_base> texture_of(unsigned w, unsigned h) {
    Texture_standard* texture = new Texture_standard(nullptr, nullptr);
    texture->set_width(w);
    texture->set_height(h);
    return boost::shared_ptr<Texture_base>(texture);
}

struct Sprite_renderer_fixture : ::testing::Test {
    // The members are already constructed when this body runs, so the address is valid. It must be
    // set before the first render().
    Sprite_renderer_fixture() { sprites.renderer = &renderer; }

    // A box at x = id (so the drawn order can be read off the vertices).
    Sprite_renderer::Reference box(int id, boost::shared_ptr<Texture_base> texture = {}, int way = 1) {
        auto sprite = sprites.add_box_sprite(texture, Rect<float>(static_cast<float>(id), 0, 1, 1), white, whole);
        // The values used here are 0 for opaque, 1 for the default way and 2 for add.
        sprite->render_way_type = static_cast<zlt::renderer::Renderer_way_type::Enum>(way);
        return sprite;
    }
    // The sort keys live in the transform, not in the sprite. Position, angle and scale keep their
    // defaults, so the box stays at x = id and drawn_ids() can still read it.
    void place(Sprite_renderer::Reference sprite, int tree, int z, int layer) {
        Transform_2d t;
        t.tree_order = tree;
        t.z_order = z;
        t.layer_order = layer;
        sprite->transform = transforms.new_item(t);
    }
    // Steps over six vertices at a time, so it is valid only when every recorded draw consists of
    // whole boxes. The first vertex is the box's (x, y) corner, whose x is the id.
    std::vector<int> drawn_ids() const {
        std::vector<int> ids;
        for (const auto& draw : renderer.draws)
            for (size_t i = 0; i < draw.vertices.size(); i += 6) ids.push_back(static_cast<int>(draw.vertices[i].x));
        return ids;
    }

    // Declared before the sprites and therefore destroyed after them: their transforms refer to
    // items of this pool, and sprites also keeps a pointer to renderer.
    Transform_2d_pool transforms;
    Recording_renderer renderer;
    Sprite_renderer sprites;
};

}  // namespace

TEST_F(Sprite_renderer_fixture, Empty_space_draws_nothing) {
    box(1)->visible = 0;
    sprites.render();
    EXPECT_TRUE(renderer.draws.empty());
    // Not even a shader or state call may be made when there is nothing to draw.
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_TRUE(sprites.vertex_buffer.empty());
    EXPECT_EQ(sprites.get_draw_call_count(), 0u);
}

TEST_F(Sprite_renderer_fixture, Order_is_layer_then_z_then_tree_then_list) {
    place(box(1), 0, 9, 2);
    place(box(2), 5, 0, 1);  // layer 1 before layer 2 whatever the z order
    place(box(3), 1, 3, 1);
    place(box(4), 0, 3, 1);  // same layer and z as 3: lower tree order first
    place(box(5), 0, 3, 1);  // same as 4: list order
    box(6);                  // no transform: keys 0
    place(box(7), 0, -5, 1);
    place(box(8), 0, 0, -1);
    sprites.render();
    // With no texture and the same way and primitive everywhere, the sorted sprites form one run,
    // whatever order they were filed in.
    ASSERT_EQ(renderer.draws.size(), 1u);
    // Layer -1 gives 8 and layer 0 gives 6. In layer 1 the z orders -5 and 0 give 7 and 2, then z
    // 3 gives 4 and 5 with tree order 0 before 3 with tree order 1. Layer 2 gives 1.
    EXPECT_EQ(drawn_ids(), (std::vector<int>{8, 6, 7, 2, 4, 5, 3, 1}));
    // The temporary list is gone, the space list keeps its order.
    for (Sprite& sprite : sprites.get_space_list(0)) EXPECT_FALSE(sprite.render_hook.is_linked());
    // The boxes were filed with ids 1 to 8, so walking the space list must count up from 1; a
    // render that sorted this list itself would show here.
    int expected = 1;
    for (Sprite& sprite : sprites.get_space_list(0)) EXPECT_EQ(static_cast<int>(sprite.vertices->vertices[0].x), expected++);
}

TEST_F(Sprite_renderer_fixture, Order_matches_a_stable_sort_by_layer_z_and_tree) {
    struct Keys {
        int id, tree, z, layer;
    };
    std::vector<Keys> keys;
    // A fixed seed gives the same keys in every run, so a failure can be repeated.
    unsigned seed = 7;
    auto next = [&seed](int range) {
        // Unsigned arithmetic wraps on overflow by definition. The result is taken from the upper
        // 16 bits because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        // Centres the range on zero: next(5) gives -2 to 2, next(4) gives -2 to 1.
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range)) - range / 2;
    };
    // Three layers times five z orders make 15 groups of about 40 sprites, so the tree order has
    // plenty to decide within each.
    for (int id = 0; id < 600; ++id) {
        // Wide tree orders reach every byte of the key, negative ones included.
        Keys k{id, next(4) * 0x1000000 + next(300), next(5), next(3)};
        keys.push_back(k);
        place(box(id), k.tree, k.z, k.layer);
    }
    // Stability is what makes this a valid reference: keys were pushed in the order the boxes were
    // filed, so equal keys keep the list order that render() must keep too.
    std::stable_sort(keys.begin(), keys.end(), [](const Keys& a, const Keys& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.z != b.z) return a.z < b.z;
        return a.tree < b.tree;
    });
    std::vector<int> expected;
    for (const Keys& k : keys) expected.push_back(k.id);
    sprites.render();
    EXPECT_EQ(drawn_ids(), expected);
}

TEST_F(Sprite_renderer_fixture, Runs_of_equal_texture_way_and_primitive_are_one_draw_each) {
    // Equal sizes, so only the identity of the texture can split the runs.
    auto t1 = texture_of(32, 32), t2 = texture_of(32, 32);
    box(1, t1);
    box(2, t1);
    box(3, t2);
    box(4, t1);
    sprites.render();
    // Without transforms all keys are equal and list order holds. Box 4 uses t1 again but stands
    // behind t2, and joining it to the first run would change the drawing order, so it gets a draw
    // of its own.
    ASSERT_EQ(renderer.draws.size(), 3u);
    EXPECT_EQ(sprites.get_draw_call_count(), 3u);
    EXPECT_EQ(renderer.draws[0].vertices.size(), 12u);
    EXPECT_EQ(renderer.draws[0].texture, t1.get());
    EXPECT_EQ(renderer.draws[1].texture, t2.get());
    EXPECT_EQ(renderer.draws[2].texture, t1.get());
    EXPECT_EQ(drawn_ids(), (std::vector<int>{1, 2, 3, 4}));
    // The buffer holds the vertices of all batches of the frame: 4 boxes of 6.
    EXPECT_EQ(sprites.vertex_buffer.size(), 24u);
    for (const auto& draw : renderer.draws) EXPECT_EQ(draw.program, "color_texture");
    // The program stays current across batches; per batch the calls go in this order.
    const std::vector<std::string> first_batch = {"set_shader color_texture", "set_render_way_type",
                                                  "set_enable_cull_face", "set_texture", "set_transform",
                                                  "render_vertices"};
    EXPECT_EQ(std::vector<std::string>(renderer.calls.begin(), renderer.calls.begin() + 6), first_batch);
    // The first batch makes six calls, the other two make five each because the shader is not set
    // again.
    EXPECT_EQ(renderer.calls.size(), 6u + 5u + 5u);

    sprites.render();
    // The counter adds up over render() calls, 3 + 3, until it is reset.
    EXPECT_EQ(sprites.get_draw_call_count(), 6u);
    sprites.reset_draw_call_count();
    EXPECT_EQ(sprites.get_draw_call_count(), 0u);
}

TEST_F(Sprite_renderer_fixture, Ways_and_primitives_split_batches) {
    auto t = texture_of(32, 32);
    box(1, t, 1);
    box(2, t, 2);
    // Changing the primitive type leaves the six vertices as they are; it only changes how they
    // are drawn and which run they join.
    box(3, t, 2)->primitive_type = zlt::renderer::Renderer_primitive_type::lines;
    box(4, t, 2)->primitive_type = zlt::renderer::Renderer_primitive_type::lines;
    sprites.render();
    ASSERT_EQ(renderer.draws.size(), 3u);
    EXPECT_EQ(renderer.draws[0].way, 1);
    EXPECT_EQ(renderer.draws[1].way, 2);
    EXPECT_EQ(renderer.draws[1].primitive, 0);
    EXPECT_EQ(renderer.draws[2].primitive, 1);
    // Boxes 3 and 4 agree in texture, way and primitive, so their 6 + 6 vertices share one draw.
    EXPECT_EQ(renderer.draws[2].vertices.size(), 12u);
}

TEST_F(Sprite_renderer_fixture, Program_follows_texture_and_way) {
    // One texel on a box of 1 x 1 is drawn at exactly its own size, so the opaque box is not
    // shrunk and keeps the alpha test.
    auto t = texture_of(1, 1);
    box(1);          // no texture, way 1: colour program
    box(2, t, 0);    // opaque textured at its texel size: alpha test, no blending
    box(3, t, 1);
    box(4, {}, 0);   // no texture, way 0: colour program with way 0
    sprites.render();
    // Each box differs from its neighbour in way, texture or both, so no two are joined and
    // draws[i] belongs to box i + 1.
    ASSERT_EQ(renderer.draws.size(), 4u);
    EXPECT_EQ(renderer.draws[0].program, "color");
    EXPECT_EQ(renderer.draws[0].way, 1);
    EXPECT_EQ(renderer.draws[0].cull, 0);
    EXPECT_EQ(renderer.draws[1].program, "alpha_func");
    EXPECT_EQ(renderer.draws[1].way, 0);
    EXPECT_FLOAT_EQ(renderer.draws[1].alpha_ref, 0.5f);
    EXPECT_EQ(renderer.draws[1].texture, t.get());
    EXPECT_EQ(renderer.draws[2].program, "color_texture");
    EXPECT_EQ(renderer.draws[2].way, 1);
    EXPECT_FLOAT_EQ(renderer.draws[2].alpha_ref, -1.0f);
    EXPECT_EQ(renderer.draws[3].program, "color");
    EXPECT_EQ(renderer.draws[3].way, 0);
}

TEST_F(Sprite_renderer_fixture, Opaque_texture_drawn_below_its_texel_size_blends_instead_of_the_alpha_test) {
    // A 100 x 40 texture on a box of the given size, turned and seen through
    // a view that scales by `view`.
    struct Row {
        float width, height, angle, view;
        const char* program;
        int way;
    };
    // What counts is the size after box and view are combined: 125 x 50 seen at 0.8 is 100 x 40,
    // one pixel per texel, while 80 x 32 gives 0.8. One short axis is enough to blend, as in 100 x
    // 20. The quarter turn must still pass although it brings the diagonal of the rotation to
    // about zero, so the scale has to come from the length of the turned axes.
    const Row rows[] = {
        {100, 40, 0, 1, "alpha_func", 0},
        {200, 80, 0, 1, "alpha_func", 0},
        {100, 40, static_cast<float>(M_PI / 2), 1, "alpha_func", 0},
        {80, 32, 0, 1, "color_texture", 1},
        {100, 20, 0, 1, "color_texture", 1},
        {100, 40, 0, 0.8f, "color_texture", 1},
        {125, 50, 0, 0.8f, "alpha_func", 0},
        {80, 32, static_cast<float>(M_PI / 3), 1, "color_texture", 1},
    };
    auto t = texture_of(100, 40);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " angle " << row.angle << " view "
                                        << row.view);
        renderer.draws.clear();
        // A new renderer for each row keeps earlier sprites and views out. The recorder is shared,
        // which is why its draws are cleared above.
        Sprite_renderer drawn;
        drawn.renderer = &renderer;
        // Elements 0 and 5 are the x and y scale on the matrix diagonal.
        drawn.view_matrix.m[0] = row.view;
        drawn.view_matrix.m[5] = row.view;
        Transform_2d turn;
        turn.angle = row.angle;
        auto sprite = drawn.add_box_sprite(t, Rect<float>(0, 0, row.width, row.height), white, whole);
        sprite->render_way_type = zlt::renderer::Renderer_way_type::opaque;
        sprite->transform = transforms.new_item(turn);
        drawn.render();
        ASSERT_EQ(renderer.draws.size(), 1u);
        EXPECT_EQ(renderer.draws[0].program, row.program);
        // The sprite asks for opaque, way 0; where the texture is shrunk it must be drawn with way
        // 1 instead.
        EXPECT_EQ(renderer.draws[0].way, row.way);
    }
}

TEST_F(Sprite_renderer_fixture, Sprite_colour_scales_vertex_colour) {
    // The result is vertex * sprite / 255: 128 with 128 gives 16384 / 255 = 64.25, so 64 is
    // expected. The ends must be exact, 255 with 255 staying 255 and 0 staying 0.
    struct Case {
        unsigned vertex, sprite, out;
    } cases[] = {{255, 255, 255}, {255, 128, 128}, {0, 200, 0}, {0, 255, 0}, {128, 128, 64}, {100, 0, 0}};
    for (const Case& c : cases) {
        // Packs both inputs into one number for the failure message: 255 with 128 shows as 255128.
        SCOPED_TRACE(c.vertex * 1000 + c.sprite);
        Sprite_renderer local;
        Recording_renderer recorder;
        local.renderer = &recorder;
        unsigned char v = static_cast<unsigned char>(c.vertex), s = static_cast<unsigned char>(c.sprite);
        auto sprite = local.add_box_sprite({}, Rect<float>(0, 0, 1, 1), Color<unsigned char>(v, v, v, v), whole);
        // Green stays at 255 as a control, while the other three channels carry the factor under
        // test.
        sprite->color = Color<unsigned char>(s, 255, s, s);
        local.render();
        ASSERT_EQ(recorder.draws.size(), 1u);
        const auto& out = recorder.draws[0].vertices[0];
        EXPECT_EQ(out.r, c.out);
        EXPECT_EQ(out.g, c.vertex);  // a 255 channel leaves the vertex channel unchanged
        EXPECT_EQ(out.b, c.out);
        EXPECT_EQ(out.a, c.out);
    }
    // White leaves every vertex colour unchanged.
    Sprite sprite;
    sprite.vertices.reset(new Sprite_vertices);
    // One vertex for each possible channel value. The count is no multiple of three, which does no
    // harm as the draw is only recorded.
    sprite.vertices->vertices.resize(256);
    for (unsigned i = 0; i < 256; ++i) {
        auto& vertex = sprite.vertices->vertices[i];
        vertex.r = vertex.g = vertex.b = vertex.a = static_cast<unsigned char>(i);
    }
    sprites.add_sprite(sprite);
    sprites.render();
    ASSERT_EQ(renderer.draws.size(), 1u);
    for (unsigned i = 0; i < 256; ++i) {
        const auto& out = renderer.draws[0].vertices[i];
        ASSERT_EQ(out.r, i);
        ASSERT_EQ(out.g, i);
        ASSERT_EQ(out.b, i);
        ASSERT_EQ(out.a, i);
    }
}

TEST_F(Sprite_renderer_fixture, Invisible_sprites_are_neither_drawn_nor_counted) {
    box(1);
    box(2)->visible = 0;
    box(3);
    Sprite bare;  // no vertices: skipped too
    sprites.add_sprite(bare);
    sprites.render();
    EXPECT_EQ(drawn_ids(), (std::vector<int>{1, 3}));
    // Skipped sprites leave no gap in the buffer: only boxes 1 and 3 put in their 6 vertices.
    EXPECT_EQ(sprites.vertex_buffer.size(), 12u);
}

TEST_F(Sprite_renderer_fixture, Vertices_are_moved_by_their_transform_and_projected_per_viewport) {
    Transform_2d t;
    t.x = 100;
    t.y = 50;
    t.angle = static_cast<float>(M_PI / 2);
    // Scaling x alone exposes the order of the steps: turned first and scaled afterwards, (10, 0)
    // would end at (100, 60) instead of (100, 70).
    t.scale_x = 2;
    auto sprite = sprites.add_box_sprite({}, Rect<float>(10, 0, 5, 5), white, whole);
    sprite->transform = transforms.new_item(t);
    // The view goes into the projection and not into the vertices; otherwise the first vertex
    // would be at (97, 66).
    sprites.view_matrix.set_translate(-3, -4, 0);
    // Set before render(), which takes the projection's scale from the viewport's current size.
    renderer.set_viewport(Rect<uint32_t>(0, 0, 400, 200));
    sprites.render();
    ASSERT_EQ(renderer.draws.size(), 1u);
    const auto& draw = renderer.draws[0];
    // (10, 0) scaled by 2 to (20, 0), turned a quarter to (0, 20), moved to (100, 70).
    EXPECT_NEAR(draw.vertices[0].x, 100.0f, 1e-4);
    EXPECT_NEAR(draw.vertices[0].y, 70.0f, 1e-4);
    // PV = P * view, identity as the second matrix.
    EXPECT_FLOAT_EQ(draw.projection.m[0], 2.0f / 400);
    EXPECT_FLOAT_EQ(draw.projection.m[5], 2.0f / 200);
    // The translation sits in elements 3 and 7, the last column of a matrix stored row by row. It
    // is scaled along with the projection: -3 * 2 / 400 = -0.015.
    EXPECT_FLOAT_EQ(draw.projection.m[3], -3 * 2.0f / 400);
    EXPECT_FLOAT_EQ(draw.projection.m[7], -4 * 2.0f / 200);
    EXPECT_FLOAT_EQ(draw.projection.m[10], 1.0f);
    EXPECT_FLOAT_EQ(draw.projection.m[15], 1.0f);
    // Indices 0, 5, 10 and 15 are the diagonal. The view is already part of the projection, so
    // anything but identity here would apply it twice.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(draw.view.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

TEST_F(Sprite_renderer_fixture, Only_the_current_space_is_drawn) {
    box(1);
    // The current space decides both where add_box_sprite files a sprite and which list render()
    // draws.
    sprites.current_space = 3;
    box(2);
    box(3);
    EXPECT_EQ(sprites.get_space_list(0).size(), 1u);
    EXPECT_EQ(sprites.get_space_list(3).size(), 2u);
    sprites.render();
    EXPECT_EQ(drawn_ids(), (std::vector<int>{2, 3}));
    // A sprite moved to another space's list is drawn there.
    sprites.get_space_list(3).push_back(sprites.get_space_list(0).front()->owner->space_hook);
    renderer.draws.clear();
    sprites.render();
    // Sprite 1 was appended to the list, so with equal keys it is drawn last.
    EXPECT_EQ(drawn_ids(), (std::vector<int>{2, 3, 1}));
}

TEST_F(Sprite_renderer_fixture, Box_cache_shares_equal_boxes_only) {
    auto t = texture_of(32, 32);
    auto a = sprites.add_box_sprite(t, Rect<float>(0, 0, 8, 8), Color<unsigned char>(1, 2, 3, 4), whole);
    auto b = sprites.add_box_sprite(t, Rect<float>(0, 0, 8, 8), Color<unsigned char>(1, 2, 3, 4), whole);
    // A difference of one in alpha is enough for a separate cache entry.
    auto c = sprites.add_box_sprite(t, Rect<float>(0, 0, 8, 8), Color<unsigned char>(1, 2, 3, 5), whole);
    EXPECT_EQ(a->vertices.get(), b->vertices.get());
    EXPECT_NE(a->vertices.get(), c->vertices.get());
    EXPECT_EQ(sprites.box_cache.size(), 2u);
    // The box's colour is in its vertices; the sprite's own colour stays white.
    EXPECT_EQ(a->color.r, 255);
    EXPECT_EQ(a->vertices->vertices[0].r, 1);
    EXPECT_EQ(a->texture.get(), t.get());
    // NaN compares as equal field by field and does not break the map.
    float nan = std::nanf("");
    sprites.add_box_sprite(t, Rect<float>(nan, 0, 8, 8), white, whole);
    sprites.add_box_sprite(t, Rect<float>(nan, 0, 8, 8), white, whole);
    // NaN is not equal even to itself, yet both boxes must find the same entry, so the count grows
    // by one and not by two.
    EXPECT_EQ(sprites.box_cache.size(), 3u);
}

TEST_F(Sprite_renderer_fixture, Added_sprite_takes_fields_but_not_the_transform) {
    // The fields set below differ from a new sprite's defaults (way 1, visible 1, primitive 0,
    // white), so a field that add_sprite failed to take would show.
    Sprite sprite;
    sprite.transform = transforms.new_item(Transform_2d());
    sprite.texture = texture_of(4, 4);
    sprite.color = Color<unsigned char>(9, 8, 7, 6);
    sprite.vertices.reset(new Sprite_vertices);
    sprite.render_way_type = zlt::renderer::Renderer_way_type::add;
    sprite.visible = 0;
    sprite.primitive_type = zlt::renderer::Renderer_primitive_type::lines;
    auto added = sprites.add_sprite(sprite);
    EXPECT_FALSE(added->transform.is_available());
    EXPECT_EQ(added->texture.get(), sprite.texture.get());
    EXPECT_EQ(added->color.g, 8);
    // The geometry is shared, not duplicated; a later write has to go through the sprite's
    // copy-on-write access.
    EXPECT_EQ(added->vertices.get(), sprite.vertices.get());
    EXPECT_EQ(added->render_way_type, 2);
    EXPECT_EQ(added->visible, 0);
    EXPECT_EQ(added->primitive_type, 1);
    EXPECT_TRUE(added->space_hook.is_linked());
    // List membership belongs to the stored sprite; the argument serves only as a template and
    // stays outside the list.
    EXPECT_FALSE(sprite.space_hook.is_linked());
    EXPECT_EQ(added.id, 1u);
}
