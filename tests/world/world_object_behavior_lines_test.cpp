/*
 * Draws lines through static functions and reads back the vertices they append to the sprite of
 * one installed object. The fixture adds that object to the scene and stores its behaviour in a
 * static slot, which the draw calls use to find their target. A segment takes two vertices, so the
 * tests count vertices to learn how many segments were added.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/world_fixture.h"
#include "world/world_object_behavior_lines.h"

using namespace zlt;
using test::Object_reference;
using test::World_fixture;
using Lines = world::World_object_behavior_lines;

namespace {

// The lines object as the root scene builds it.
struct Lines_fixture : World_fixture {
    Lines_fixture() {
        renderer::Sprite sprite;
        sprite.primitive_type = renderer::Renderer_primitive_type::lines;
        sprite.vertices.reset(new renderer::Sprite_vertices());
        test::World_object tpl;
        tpl.set_sprite_reference(scene.sprite_renderer.add_sprite(sprite));
        lines = scene.new_item(tpl);
        behavior.reset(new Lines());
        lines->value.set_behavior(behavior);
        Lines::get_instance_place() = behavior.get();
    }
    // The slot outlives the fixture while the behaviour does not, so clearing it keeps a later
    // draw call from reaching a destroyed object.
    ~Lines_fixture() { Lines::get_instance_place() = nullptr; }

    // Looks the array up through the sprite on each call, because drawing can swap a shared array
    // for a private copy and a reference kept from before would then show the old one.
    std::vector<renderer::Sprite_vertices::Vertex>& vertices() {
        return lines->value.sprite_reference->vertices->vertices;
    }

    Object_reference lines;
    boost::shared_ptr<Lines> behavior;
};

}  // namespace

TEST(World_object_behavior_lines, an_emptied_slot_draws_nothing) {
    Lines_fixture w;
    Object_reference square = w.add("");
    w.attach_rect(square, collision::Collision_2d_type::collision_body, 0, 0, 1, 1);
    Lines::draw_line(graphics::Color<unsigned char>(1, 2, 3, 4), math::Vector3(), math::Vector3(1, 1, 0));
    ASSERT_EQ(w.vertices().size(), 2u);
    // As between two root scenes: the lines object that was installed gets nothing more.
    Lines::get_instance_place() = nullptr;
    Lines::draw_line(graphics::Color<unsigned char>(1, 2, 3, 4), math::Vector3(), math::Vector3(1, 1, 0));
    Lines::draw_collision_2d(graphics::Color<unsigned char>(1, 2, 3, 4), square);
    EXPECT_EQ(w.vertices().size(), 2u);
}

TEST(World_object_behavior_lines, a_unit_square_is_four_segments) {
    Lines_fixture w;
    Object_reference square = w.add("");
    w.attach_rect(square, collision::Collision_2d_type::collision_body, 0, 0, 1, 1);
    Lines::draw_collision_2d(graphics::Color<unsigned char>(255, 0, 0, 255), square);
    ASSERT_EQ(w.vertices().size(), 8u);
    // Corners between two segments appear twice, as the end of one and the start of the next, and
    // the last segment returns to (0, 0): 4 segments give 8 vertices.
    const float expected[8][2] = {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(w.vertices()[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(w.vertices()[i].y, expected[i][1]) << i;
        EXPECT_EQ(w.vertices()[i].r, 255);
        EXPECT_EQ(w.vertices()[i].g, 0);
        EXPECT_EQ(w.vertices()[i].u, 0.0f);
    }
    // An object without a shape adds nothing.
    Lines::draw_collision_2d(graphics::Color<unsigned char>(255, 0, 0, 255), w.add(""));
    EXPECT_EQ(w.vertices().size(), 8u);
}

TEST(World_object_behavior_lines, a_circle_is_sixteen_segments_placed_by_the_transform) {
    Lines_fixture w;
    Object_reference ring = w.add("");
    w.attach_circle(ring, collision::Collision_2d_type::collision_body, 1, 2, 3);
    World_fixture::move(ring, 10, 20);
    World_fixture::transform(ring).scale_x = 2;
    World_fixture::transform(ring).scale_y = 2;
    Lines::draw_collision_2d(graphics::Color<unsigned char>(255, 0, 0, 255), ring);
    ASSERT_EQ(w.vertices().size(), 32u);
    // The first point lies at angle zero: centre (1, 2) and radius 3 give the local point (4, 2),
    // which scale 2 and the move place at (18, 24).
    EXPECT_FLOAT_EQ(w.vertices()[0].x, 10 + 2 * (1 + 3));
    EXPECT_FLOAT_EQ(w.vertices()[0].y, 20 + 2 * 2);
    EXPECT_FLOAT_EQ(w.vertices()[31].x, w.vertices()[0].x);  // the ring closes
    // Vertex 16 opens the ninth of sixteen segments, half a turn on: local x is -2, so world x is
    // 6. The tolerance allows for rounding in the circle's points.
    EXPECT_NEAR(w.vertices()[16].x, 10 + 2 * (1 - 3), 1e-4);  // the opposite point
}

TEST(World_object_behavior_lines, a_shared_vertex_array_is_copied_before_the_first_line) {
    Lines_fixture w;
    boost::shared_ptr<renderer::Sprite_vertices> shared = w.lines->value.sprite_reference->vertices;
    renderer::Sprite_renderer::Reference other = w.scene.sprite_renderer.add_sprite(renderer::Sprite());
    // With a second sprite holding the same array, appending in place would add the line to that
    // sprite too.
    other->vertices = shared;
    Lines::draw_line(graphics::Color<unsigned char>(1, 2, 3, 4), math::Vector3(0, 0, 0), math::Vector3(5, 6, 7));
    EXPECT_TRUE(shared->vertices.empty());
    EXPECT_NE(w.lines->value.sprite_reference->vertices, shared);
    ASSERT_EQ(w.vertices().size(), 2u);
    EXPECT_EQ(w.vertices()[1].z, 7.0f);
    EXPECT_EQ(w.vertices()[1].a, 4);
    // Once private, the array is appended in place.
    renderer::Sprite_vertices* own = w.lines->value.sprite_reference->vertices.get();
    // A line of zero length still adds its two vertices.
    Lines::draw_line(graphics::Color<unsigned char>(1, 2, 3, 4), math::Vector3(), math::Vector3());
    EXPECT_EQ(w.lines->value.sprite_reference->vertices.get(), own);
    EXPECT_EQ(w.vertices().size(), 4u);
}
