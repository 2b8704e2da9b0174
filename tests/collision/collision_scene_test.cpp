/*
 * Exercises shape lifetime and touch picking of the collision scene on small hand-built worlds. A
 * test fills a world through the fixture, which gives a shape its own transform and an owner whose
 * id is its place in order of adding, then picks a point. The pick walks the GUI list of touch
 * areas and calls back into a record that appends owner ids, so an expected list such as {2, 1}
 * states both who was touched and in which order. The callback's return value decides whether the
 * pick goes on to the next area below.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/collision_fixture.h"

using namespace zlt;
using collision::Collision_2d_shape_type;
using collision::Collision_2d_type;
using collision::Collision_box;
using test::Collision_world;
using test::Placement;
using test::Test_reference;
using test::Test_touch;

namespace {

// The result lists owner ids in call order, the topmost first. The flag is what the event carries
// on arrival; a consuming owner clears it in this local touch, so one pick leaves nothing behind
// for the next.
std::vector<int> touch_at(Collision_world& w, float x, float y, int flag = 1) {
    Test_touch touch;
    touch.flag = flag;
    w.scene.find_include_point_all_gui<test::Touch_record>(math::Vector2(x, y), &touch);
    return touch.order;
}

}  // namespace

TEST(Collision_scene, new_shapes_start_enabled_in_group_0_and_on_no_list) {
    test::Test_scene scene;
    Test_reference r = scene.new_item(Collision_2d_shape_type::rect, Collision_2d_type::touch_area);
    Test_reference c = scene.new_item(Collision_2d_shape_type::circle, Collision_2d_type::collision_body);
    ASSERT_TRUE(r.is_available());
    ASSERT_TRUE(c.is_available());
    EXPECT_EQ(r->enable, 1);
    EXPECT_EQ(r->group_id, 0);
    EXPECT_EQ(r->collision_type, Collision_2d_type::touch_area);
    EXPECT_EQ(c->collision_type, Collision_2d_type::collision_body);
    EXPECT_EQ(r->shape_type, 1);
    EXPECT_EQ(c->shape_type, 2);
    // A new shape must be put on a space list by the caller before a walk over that list can meet
    // it.
    EXPECT_FALSE(r->space_link.is_linked());
    EXPECT_EQ(r.get_rect()->rect.width, 0.0f);
    EXPECT_EQ(c.get_circle()->radius, 1.0f);
    EXPECT_EQ(c.get_circle()->center.x, 0.0f);
    // The typed getters check the kind of shape: asking a circle for its rectangle gives an
    // unavailable reference, not a reinterpreted slot.
    EXPECT_FALSE(c.get_rect().is_available());
    EXPECT_FALSE(r.get_circle().is_available());
    EXPECT_TRUE(scene.get_space_list(0).empty());
    EXPECT_EQ(scene.space_lists.size(), 1u);  // space 0 exists from the start

    // An unknown kind yields an unavailable reference and takes no slot, so the two pools together
    // still hold the two shapes made above.
    Test_reference none = scene.new_item(Collision_2d_shape_type::none, Collision_2d_type::collision_body);
    EXPECT_FALSE(none.is_available());
    EXPECT_EQ(scene.rect_pool.live_count() + scene.circle_pool.live_count(), 2u);
}

TEST(Collision_scene, release_unlinks_and_frees_but_keeps_the_transform) {
    Collision_world w;
    Test_reference c = w.add_circle(0, 0, 0, 5);
    // Taken before the release, because the shape's reference can no longer lead to its transform
    // afterwards.
    geometry::Transform_2d::Reference t = c.get_transform_2d();
    ASSERT_TRUE(c->space_link.is_linked());
    c.release();
    EXPECT_FALSE(c.is_available());
    EXPECT_TRUE(t.is_available());
    EXPECT_TRUE(w.scene.get_space_list(0).empty());
    EXPECT_FALSE(c.get_transform_2d().is_available());
    // Setting a transform through a stale reference reports failure, though the transform itself
    // is still alive.
    EXPECT_FALSE(c.set_transform_2d(t));
    c.release();  // a stale reference does nothing

    // The slot comes back with a new id; the old reference stays stale.
    Test_reference again = w.scene.new_item(Collision_2d_shape_type::circle, Collision_2d_type::collision_body);
    // Index and id together name a shape: the slot is reused, and the changed id is what tells the
    // old reference from the new one.
    EXPECT_EQ(again.index, c.index);
    EXPECT_NE(again.id, c.id);
    EXPECT_FALSE(c.is_available());
    EXPECT_FALSE(again->space_link.is_linked());
}

// The box (10, 20, 30, 40) covers x from 10 up to but not including 40, and y from 20 up to but
// not including 60. So (10, 20) hits while (40, 30) and (10, 60) miss, and two boxes sharing an
// edge do not both claim a point on it.
TEST(Collision_scene, rectangle_hits_take_lower_edges_and_leave_upper_edges) {
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {
        {10, 20, true},  {39.99f, 20, true}, {40, 30, false}, {10, 60, false},
        {20, 59.9f, true}, {9.9f, 30, false}, {25, 19.9f, false},
    };
    for (const Case& c : cases) {
        Collision_world w;
        w.add_rect(0, Collision_box(10, 20, 30, 40), Placement(), Collision_2d_type::touch_area);
        EXPECT_EQ(touch_at(w, c.x, c.y).size(), c.hit ? 1u : 0u) << c.x << "," << c.y;
    }
}

// Radius 10 under scale 2 reaches 20 around x = 100. The point at 119.9 is 19.9 away and hits; the
// one at 120 is exactly 20 away and misses.
TEST(Collision_scene, circle_hits_are_strict_and_scale_with_the_transform) {
    Collision_world w;
    Placement p;
    p.x = 100;
    p.scale_x = p.scale_y = 2;
    w.add_circle(0, 0, 0, 10, p, Collision_2d_type::touch_area);
    EXPECT_EQ(touch_at(w, 119.9f, 0).size(), 1u);
    EXPECT_EQ(touch_at(w, 120, 0).size(), 0u);  // exactly on the radius
    EXPECT_EQ(touch_at(w, 100, -19.5f).size(), 1u);
}

TEST(Collision_scene, picking_goes_by_layer_then_z_then_tree_order) {
    // Owners 0..3, all over the point; the expected order is topmost first.
    Collision_world w;
    // Owner 0 wins by layer although owner 1 has the higher z; owner 1 then wins by z; owners 2
    // and 3 tie on both and are split by tree order, 7 before 3.
    int layer[] = {1, 0, 0, 0};
    int z[] = {0, 5, 0, 0};
    int tree[] = {0, 0, 7, 3};
    for (int i = 0; i < 4; ++i) {
        Test_reference r = w.add_rect(0, Collision_box(0, 0, 10, 10), Placement(), Collision_2d_type::touch_area);
        auto& t = r.get_transform_2d()->value;
        t.layer_order = layer[i];
        t.z_order = z[i];
        t.tree_order = tree[i];
    }
    EXPECT_EQ(touch_at(w, 5, 5), (std::vector<int>{0, 1, 2, 3}));
    // A touch area that nobody touches is not called.
    EXPECT_TRUE(touch_at(w, 50, 5).empty());
}

TEST(Collision_scene, a_consumed_touch_stops_and_a_disabled_area_is_passed_over) {
    Collision_world w;
    std::vector<Test_reference> areas;
    for (int i = 0; i < 3; ++i) {
        areas.push_back(w.add_rect(0, Collision_box(0, 0, 10, 10), Placement(), Collision_2d_type::touch_area));
        areas.back().get_transform_2d()->value.z_order = i;  // owner 2 on top
    }
    EXPECT_EQ(touch_at(w, 1, 1), (std::vector<int>{2, 1, 0}));
    // Owner 1 is still called and recorded, but its callback returns 0, so the pick ends before
    // owner 0.
    w.owners[1].consume = 1;
    EXPECT_EQ(touch_at(w, 1, 1), (std::vector<int>{2, 1}));
    // The top area is called whatever flag the event arrived with.
    EXPECT_EQ(touch_at(w, 1, 1, 0), (std::vector<int>{2}));
    // Owner 1 would still consume, yet a disabled area is skipped before its callback, so the
    // touch gets through to owner 0.
    areas[1]->enable = 0;
    EXPECT_EQ(touch_at(w, 1, 1), (std::vector<int>{2, 0}));
}

TEST(Collision_scene, a_touch_area_scaled_to_zero_is_missed) {
    Collision_world w;
    Placement zero;
    // One collapsed axis is enough: y keeps its scale of 1, but the transform can no longer be
    // inverted. Owner 2, unscaled on the same spot, shows that the point itself can be hit.
    zero.scale_x = 0;
    w.add_rect(0, Collision_box(-10, -10, 20, 20), zero, Collision_2d_type::touch_area);
    w.add_circle(0, 0, 0, 10, zero, Collision_2d_type::touch_area);
    w.add_rect(0, Collision_box(-10, -10, 20, 20), Placement(), Collision_2d_type::touch_area);
    EXPECT_EQ(touch_at(w, 0, 0), (std::vector<int>{2}));
    EXPECT_EQ(touch_at(w, 0.5f, 0.5f), (std::vector<int>{2}));
}

TEST(Collision_scene, touch_areas_below_a_parent_scaled_to_zero_are_missed) {
    // Rotations above and below the flattened parent mix the axes, so the zero may survive in the
    // matrix only as rounding noise. The tiny but whole scale of 1/1000 guards the other side: a
    // cutoff that is too coarse would lose those shapes.
    for (const test::Degenerate_case& c : test::degenerate_cases()) {
        for (float outer : test::degenerate_angles) {
            for (float inner : test::degenerate_angles) {
                Collision_world w;
                geometry::Transform_2d::Reference leaf =
                    test::add_below_scaled_parent(w, c, outer, inner, Collision_2d_type::touch_area);
                // Where the shapes' own origin lands, inside both when they are whole.
                const math::Matrix4x4& m = leaf->value.get_matrix();
                EXPECT_EQ(touch_at(w, m.m[3], m.m[7]).size(), c.whole ? 2u : 0u)
                    << c.name << " " << outer << " " << inner;
            }
        }
    }
}

TEST(Collision_scene, nested_picking_keeps_the_outer_scratch_list) {
    // A touch that picks again from inside the callback, as a behaviour may.
    struct Nested {
        // A function-local static, because a local class cannot have static data members and the
        // static callback has no other way to the world.
        static Collision_world*& world() {
            static Collision_world* w = nullptr;
            return w;
        }
        static int on_touch(test::Test_owner* owner, void* touch) {
            Test_touch* t = static_cast<Test_touch*>(touch);
            t->order.push_back(owner->id);
            if (owner->id == 1) {
                // The inner pick has its own touch and uses the plain record; with Nested as its
                // record, owner 1 would start another pick without end.
                Test_touch inner;
                world()->scene.find_include_point_all_gui<test::Touch_record>(math::Vector2(1, 1), &inner);
                t->order.push_back(100 + static_cast<int>(inner.order.size()));
            }
            return t->flag;
        }
    };
    Collision_world w;
    Nested::world() = &w;
    for (int i = 0; i < 3; ++i)
        w.add_rect(0, Collision_box(0, 0, 10, 10), Placement(), Collision_2d_type::touch_area)
            .get_transform_2d()
            ->value.z_order = i;
    Test_touch touch;
    w.scene.find_include_point_all_gui<Nested>(math::Vector2(1, 1), &touch);
    // Owner 1 adds 100 + 3 for the three areas the inner pick found. The 0 after it shows that the
    // outer walk went on from its own list.
    EXPECT_EQ(touch.order, (std::vector<int>{2, 1, 103, 0}));
}
