#include <gtest/gtest.h>

#include "world/world_fixture.h"

using namespace zlt;
using test::Journal;
using test::Object_reference;
using test::World_fixture;

// The drawing path: prerender in pre-order, then the destroy pass, then the
// sprites of the viewport's space through the viewport's rectangle and view.
TEST(World_render, prerender_skips_marked_objects_and_the_destroy_pass_follows) {
    World_fixture w;
    Object_reference a = w.add("a");
    w.add("a1", a);
    Object_reference b = w.add("b");
    w.add("b1", b);
    b->value.destroy();
    w.take();
    world::World_viewport& v = *w.scene.default_viewport;
    v.x = 10;
    v.y = 20;
    v.width = 300;
    v.height = 200;
    v.view_matrix.set_scale(2, 2, 1);
    w.scene.render_doing_viewport(&v);
    EXPECT_EQ(w.take(), (Journal{"a prerender", "a1 prerender", "b1 gone", "b remove", "b gone"}));
    EXPECT_FALSE(b.is_available());
    EXPECT_EQ(w.renderer.get_viewport().x, 10u);
    EXPECT_EQ(w.renderer.get_viewport().height, 200u);
    EXPECT_EQ(w.scene.sprite_renderer.view_matrix.m[0], 2.0f);
    EXPECT_EQ(w.scene.sprite_renderer.current_space, 0);
}
