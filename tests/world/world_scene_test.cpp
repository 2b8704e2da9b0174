/*
 * Drives a whole scene through its public calls and compares what the recorder behaviours wrote to
 * a journal with the expected sequence of events. Tests build a small object tree, call take() to
 * drop the entries made while building it, then run a step, a touch, a collision pass or a destroy
 * pass and take the journal again. Destruction has two phases: destroy() marks a subtree and
 * check_destroy() later frees it. Other checks follow the transform that an object shares with its
 * sprite and its shape, and the per-space lists these are kept in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/world_object_utility.h"

using namespace zlt;
using collision::Collision_2d_type;
using test::Journal;
using test::Object_reference;
using test::World_fixture;
using Phase = framework::Event_touch::Phase;

namespace {

// Counts occurrences, not lines: text holding the needle twice on one line counts as two. The
// search resumes one character after a match, so overlapping matches count as well.
int count_lines(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(World_scene, init_makes_one_default_space_and_viewport) {
    World_fixture w;
    ASSERT_EQ(w.scene.spaces.size(), 1u);
    ASSERT_EQ(w.scene.viewports.size(), 1u);
    EXPECT_EQ(w.scene.spaces["default"], w.scene.default_space);
    EXPECT_EQ(w.scene.default_space->index, 0);
    EXPECT_EQ(w.scene.next_space_index, 1);
    EXPECT_EQ(w.scene.max_layer_order, 32);
    // Indexing by name creates a missing entry, so the sizes are asserted first, and the address
    // comparison then ties this entry to the scene's default viewport.
    world::World_viewport& v = w.scene.viewports["default"];
    EXPECT_EQ(&v, w.scene.default_viewport);
    EXPECT_EQ(v.z_order, 0u);
    EXPECT_EQ(v.x, 0u);
    EXPECT_EQ(v.width, 800u);
    EXPECT_EQ(v.height, 480u);
    EXPECT_EQ(v.enabled, 1);
    EXPECT_EQ(v.space, w.scene.default_space);
    EXPECT_EQ(w.scene.default_space->viewport, &v);
    Object_reference root = w.scene.default_space->root;
    ASSERT_TRUE(root.is_available());
    ASSERT_TRUE(root->value.sprite_reference.is_available());
    EXPECT_EQ(root->value.sprite_reference->transform.index, root->value.transform_2d_reference.index);
}

// With an 800 by 480 viewport scaled by 2, the world point is ((x - 400) / 2, (240 - y) / 2) with
// y pointing up, and the logical point is (x / 2, y / 2) with y pointing down. Pixel (0, 480) thus
// gives world (-200, -120) and logical (0, 240). The far edges belong to the viewport: 800 and 480
// hit, 801 and 481 miss.
TEST(World_scene, touches_map_window_pixels_to_world_and_logical_points) {
    struct Case {
        int x, y;
        bool inside;
        float world_x, world_y;
        int logical_x, logical_y;
    } cases[] = {
        {400, 240, true, 0, 0, 200, 120},     {0, 0, true, -200, 120, 0, 0},
        {800, 480, true, 200, -120, 400, 240}, {0, 480, true, -200, -120, 0, 240},
        {801, 10, false, 0, 0, 0, 0},          {10, 481, false, 0, 0, 0, 0},
        {-1, 10, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        World_fixture w;
        w.scene.default_viewport->view_matrix.set_scale(2, 2, 1);
        Object_reference probe = w.add("probe");
        // The probe covers the whole visible world, so it hears a touch wherever the viewport
        // accepts one, even if the world point came out wrong.
        w.attach_rect(probe, Collision_2d_type::touch_area, -1000, -1000, 2000, 2000);
        Object_reference pin = w.add("pin");
        // The pin is a half-unit square centred on the expected world point. It hears the touch
        // only if the mapping is right to within a quarter unit, and being later in the tree it
        // comes before the probe.
        w.attach_rect(pin, Collision_2d_type::touch_area, c.world_x - 0.25f, c.world_y - 0.25f, 0.5f, 0.5f);
        w.take();
        w.touch(Phase::Down, c.x, c.y);
        std::string at = std::to_string(c.logical_x) + "," + std::to_string(c.logical_y);
        Journal expected;
        if (c.inside) expected = {"pin down " + at, "probe down " + at};
        EXPECT_EQ(w.take(), expected) << c.x << "," << c.y;
    }
}

TEST(World_scene, the_highest_enabled_viewport_takes_the_touch_ties_by_name) {
    World_fixture w;
    // The three viewports get different scales so that the logical point in the journal tells
    // which one took the touch: x of 400 stays 400 in "a", becomes 200 in "b" and 100 in the
    // default viewport.
    w.scene.default_viewport->view_matrix.set_scale(4, 4, 1);
    // "b" is created before "a", so a tie decided by creation order would give the touch to the
    // wrong one.
    for (const char* name : {"b", "a"}) {
        world::World_viewport& v = w.scene.viewports[name];
        v.space = w.scene.default_space;
        v.width = 800;
        v.height = 480;
        v.z_order = 5;
    }
    w.scene.viewports["b"].view_matrix.set_scale(2, 2, 1);
    Object_reference probe = w.add("probe");
    w.attach_rect(probe, Collision_2d_type::touch_area, -1000, -1000, 2000, 2000);
    w.take();

    w.touch(Phase::Down, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"probe down 400,240"}));  // "a" before "b"
    w.scene.viewports["a"].enabled = 0;
    w.touch(Phase::Move, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"probe move 200,120"}));
    w.scene.viewports["b"].enabled = 0;
    w.touch(Phase::Up, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"probe up 100,60"}));
    w.scene.default_viewport->enabled = 0;
    w.touch(Phase::Up, 400, 240);
    EXPECT_TRUE(w.take().empty());
}

TEST(World_scene, picking_goes_by_layer_z_and_tree_and_stops_when_consumed) {
    World_fixture w;
    Object_reference low = w.add("low");
    Object_reference high = w.add("high");
    Object_reference z = w.add("z");
    Object_reference early = w.add("early");
    Object_reference late = w.add("late");
    Object_reference off = w.add("off");
    Object_reference gone = w.add("gone");
    for (auto& r : {low, high, z, early, late, off, gone})
        w.attach_rect(r, Collision_2d_type::touch_area, -10, -10, 20, 20);
    // Layer outranks z: "high" is picked first through layer 3 although its z of -5 is the lowest.
    // Among the objects left on the default layer, z of 2 puts "z" next, and equal z falls back to
    // tree order with the latest first.
    World_fixture::transform(high).set_layer_order_with_children(3);
    World_fixture::transform(high).set_z_order_with_children(-5);
    World_fixture::transform(z).set_z_order_with_children(2);
    w.scene.default_space->root->add_child(early);  // last in tree order now
    off->value.collision_2d_reference->enable = 0;
    gone->value.destroy();
    w.take();

    framework::Event_touch e;
    w.touch(Phase::Down, 400, 240, &e);
    EXPECT_EQ(w.take(), (Journal{"high down 400,240", "z down 400,240", "early down 400,240", "late down 400,240",
                                 "low down 400,240"}));
    // No recorder has consumed the event so far, which is why it went through all five enabled
    // areas and stayed unhandled.
    EXPECT_EQ(e.unhandled, 1);
    // Once "late" consumes the touch, "low" behind it is no longer asked, while those in front
    // have already heard it.
    World_fixture::recorder_of(late)->consume = 1;
    w.touch(Phase::Down, 400, 240, &e);
    EXPECT_EQ(w.take(), (Journal{"high down 400,240", "z down 400,240", "early down 400,240", "late down 400,240"}));
    EXPECT_EQ(e.unhandled, 0);  // the caller sees the touch was taken
}

TEST(World_scene, a_touch_area_or_view_scaled_to_zero_is_missed_without_nan) {
    World_fixture w;
    Object_reference flat = w.add("flat");
    w.attach_rect(flat, Collision_2d_type::touch_area, -10, -10, 20, 20);
    // A zero scale leaves the matrix without an inverse, so a touch point cannot be brought into
    // local coordinates. The child inherits this through its parent, though its own scale is
    // untouched.
    World_fixture::transform(flat).scale_x = 0;
    Object_reference child = w.add("child", flat);
    w.attach_circle(child, Collision_2d_type::touch_area, 0, 0, 10);
    Object_reference plain = w.add("plain");
    w.attach_rect(plain, Collision_2d_type::touch_area, -10, -10, 20, 20);
    w.take();
    w.touch(Phase::Down, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"plain down 400,240"}));
    EXPECT_TRUE(std::isfinite(World_fixture::transform(plain).get_matrix().m[0]));

    // A view scaled to zero cannot be inverted either. The touch then reaches no object, and the
    // caller's event keeps its window x of 400.
    w.scene.default_viewport->view_matrix.set_scale(0, 0, 1);
    framework::Event_touch e;
    w.touch(Phase::Down, 400, 240, &e);
    EXPECT_TRUE(w.take().empty());
    EXPECT_EQ(e.x, 400);
}

TEST(World_scene, step_initialises_once_and_skips_marked_objects) {
    World_fixture w;
    Object_reference a = w.add("a");
    w.add("b", a);
    w.add("c");
    w.take();
    // In the first pass init comes directly before an object's own first step, not in a separate
    // round over the tree; the second pass logs steps alone.
    w.scene.step();
    w.scene.step();
    EXPECT_EQ(w.take(), (Journal{"a init", "a step", "b init", "b step", "c init", "c step", "a step", "b step",
                                 "c step"}));
    // The mark covers the objects below "a" at the time of the call, so "b" falls silent too. The
    // walk still goes down through marked objects, which is how "late" gets its init and step.
    a->value.destroy();
    w.add("late", a);  // added under a marked object: not marked itself
    w.take();
    w.scene.step();
    EXPECT_EQ(w.take(), (Journal{"late init", "late step", "c step"}));

    // A behaviour shared by two objects is initialised once.
    World_fixture s;
    // The initialised state has to live with the behaviour: kept per object, it would log a second
    // init when the other object is stepped.
    boost::shared_ptr<world::World_object_behavior_base> shared(s.recorder("shared"));
    s.add("")->value.set_behavior(shared);
    s.add("")->value.set_behavior(shared);
    s.scene.step();
    EXPECT_EQ(s.take(), (Journal{"shared init", "shared step", "shared step"}));
}

TEST(World_scene, a_behaviour_given_during_the_step_to_a_later_object_runs_in_that_pass) {
    World_fixture w;
    Object_reference a = w.add("a");
    Object_reference later = w.add("");
    bool added = false;
    // The hook runs inside the step of "a", before the walk goes on, so both changes lie ahead of
    // it: the new child comes next in pre-order and "later" follows as a sibling. The two
    // conditions keep a repeated step from making the changes again.
    World_fixture::recorder_of(a)->step_hook = [&]() {
        if (!later->value.behavior)
            later->value.set_behavior(boost::shared_ptr<world::World_object_behavior_base>(w.recorder("later")));
        if (!added) w.add("new_child", a);
        added = true;
    };
    w.take();
    w.scene.step();
    EXPECT_EQ(w.take(), (Journal{"a init", "a step", "new_child remove", "new_child added under a", "new_child init", "new_child step",
                                 "later init", "later step"}));
}

TEST(World_scene, a_behaviour_that_moves_its_own_object_does_not_derail_the_step) {
    World_fixture w;
    w.add("a");
    Object_reference c = w.add("c", w.add("b"));
    w.add("d");
    Object_reference loose = w.add("loose");
    // Removing "loose" keeps it alive but outside the space's tree, so an object hung below it
    // drops out of the walk.
    loose->remove();
    // c leaves the tree while it is stepped; a later pass no longer sees it.
    World_fixture::recorder_of(c)->step_hook = [&]() { loose->add_child(c); };
    w.take();
    // The first pass ends at "c" and never gets to "d". The second finds "c" gone and goes a, b,
    // d, so "d" has its init one pass late.
    w.scene.step();
    w.scene.step();
    // The pass that lost its place ends there rather than wander off.
    EXPECT_EQ(w.take(), (Journal{"a init", "a step", "b init", "b step", "c init", "c step", "c remove",
                                 "c added under loose", "a step", "b step", "d init", "d step"}));
}

TEST(World_scene, destroy_releases_the_subtree_children_first_and_only_the_root_hears_on_remove) {
    World_fixture w;
    Object_reference root = w.add("root");
    Object_reference a = w.add("a", root);
    Object_reference a1 = w.add("a1", a);
    Object_reference b = w.add("b", root);
    Object_reference keep = w.add("keep");
    w.attach_rect(a1, Collision_2d_type::collision_body, 0, 0, 1, 1);
    // These references are copied before the destroy so that they can still be queried afterwards,
    // when the object that held them is gone.
    auto a1_shape = a1->value.collision_2d_reference;
    geometry::Transform_2d::Reference a1_transform = a1->value.transform_2d_reference;
    w.take();

    root->value.destroy();
    // A step between the mark and the destroy pass shows the marked objects silent but still
    // allocated.
    w.scene.step();
    EXPECT_EQ(w.take(), (Journal{"keep init", "keep step"}));
    EXPECT_TRUE(root.is_available());  // nothing is freed before the pass

    w.scene.check_destroy();
    EXPECT_EQ(w.take(), (Journal{"a1 gone", "a gone", "b gone", "root remove", "root gone"}));
    for (const Object_reference& r : {root, a, a1, b}) EXPECT_FALSE(r.is_available());
    EXPECT_FALSE(a1_shape.is_available());
    EXPECT_FALSE(a1_transform.is_available());
    EXPECT_TRUE(w.scene.collision_scene.get_space_list(0).empty());
    EXPECT_TRUE(keep.is_available());

    // Reused slots carry new ids: stale references stay unavailable.
    Object_reference fresh = w.add("fresh");
    EXPECT_TRUE(fresh.is_available());
    EXPECT_FALSE(b.is_available());
    EXPECT_FALSE(root.is_available());
    w.scene.check_destroy();  // nothing marked: nothing happens
    EXPECT_TRUE(fresh.is_available());
}

// A marked subtree is not walked again: a second destroy logs one line, and
// an ancestor's destroy over it marks the rest and logs nothing.
TEST(World_scene, destroying_again_logs_once_and_walks_no_marked_subtree) {
    {
        World_fixture w;
        Object_reference root = w.add("root");
        w.add("a", root);
        w.add("b", root);
        root->value.destroy();
        // Buffered log lines have to reach the disk before the file is read, or the count could
        // miss them.
        system::Logger::flush();
        EXPECT_EQ(count_lines(test::read_file("Log.txt"), "already traverser->destroy_called"), 0);
        root->value.destroy();
        system::Logger::flush();
    }
    EXPECT_EQ(count_lines(test::read_file("Log.txt"), "Info : already traverser->destroy_called"), 1);

    World_fixture w;
    Object_reference top = w.add("top");
    Object_reference middle = w.add("middle", top);
    Object_reference bottom = w.add("bottom", middle);
    middle->value.destroy();
    // Joined after its parent was marked: the walk from top never reaches it.
    Object_reference late = w.add("late", bottom);
    top->value.destroy();
    for (const Object_reference& r : {top, middle, bottom}) EXPECT_TRUE(r->value.is_destroyed());
    EXPECT_FALSE(late->value.is_destroyed());
    w.take();
    w.scene.check_destroy();
    // Release frees whatever hangs below the marked top, marked or not, so "late" goes as well,
    // deepest first. "middle" hears no remove although it was destroyed on its own, because it
    // leaves as part of the subtree of "top".
    EXPECT_EQ(w.take(), (Journal{"late gone", "bottom gone", "middle gone", "top remove", "top gone"}));
    system::Logger::flush();
    // The count covers the whole log, and its single line is the one from the first half: the walk
    // from "top" over the marked "middle" added none.
    EXPECT_EQ(count_lines(test::read_file("Log.txt"), "already traverser->destroy_called"), 1);
}

TEST(World_scene, components_share_the_object_transform) {
    World_fixture w;
    // From a template without a transform: the sprite takes the new one.
    Object_reference box = w.generator.new_item_box_sprite_color(graphics::Rect<float>(0, 0, 10, 10),
                                                                 graphics::Color<unsigned char>(1, 2, 3, 4));
    ASSERT_TRUE(box->value.transform_2d_reference.is_available());
    EXPECT_EQ(box->value.sprite_reference->transform.id, box->value.transform_2d_reference.id);
    EXPECT_EQ(box->value.sprite_reference->color.g, 2);
    ASSERT_EQ(box->value.sprite_reference->vertices->vertices.size(), 6u);
    EXPECT_EQ(box->value.sprite_reference->vertices->vertices[0].r, 255);
    // The twin has the same rectangle but another colour. The colour sits on the sprite while the
    // vertices keep 255, so both boxes can share one vertex array.
    Object_reference twin = w.generator.new_item_box_sprite_color(graphics::Rect<float>(0, 0, 10, 10),
                                                                  graphics::Color<unsigned char>(9, 9, 9, 9));
    EXPECT_EQ(twin->value.sprite_reference->vertices, box->value.sprite_reference->vertices);

    // A sprite with a transform of its own brings it along.
    geometry::Transform_2d::Reference own = w.scene.transform_2d_pool.new_item(geometry::Transform_2d());
    renderer::Sprite_renderer::Reference sprite = w.scene.sprite_renderer.add_sprite(renderer::Sprite());
    sprite->transform = own;
    // The shape is attached while the box still has its first transform. Setting the sprite then
    // replaces that transform, and the shape must be switched over too, or it would stay behind
    // when the object moves.
    auto shape = w.attach_rect(box, Collision_2d_type::collision_body, 0, 0, 1, 1);
    box->value.set_sprite_reference(sprite);
    EXPECT_EQ(box->value.transform_2d_reference.id, own.id);
    EXPECT_EQ(shape->transform_2d_reference.id, own.id);
    EXPECT_EQ(shape->owner, &box->value);
}

TEST(World_scene, adding_under_another_space_moves_sprites_shapes_and_space_index) {
    World_fixture w;
    // A second space, set up as a world's owner would.
    boost::shared_ptr<world::World_space> other(new world::World_space());
    other->index = w.scene.next_space_index++;
    w.scene.spaces["other"] = other;
    test::World_object tpl;
    other->root = w.scene.new_item(tpl);
    // The new root is given its space index by hand. Objects added below it later take the index
    // from there, together with their sprites and shapes.
    World_fixture::transform(other->root).space_index = other->index;

    Object_reference parent = w.add("parent");
    Object_reference child = w.generator.new_item_box_sprite_color(graphics::Rect<float>(0, 0, 1, 1),
                                                                   graphics::Color<unsigned char>(0, 0, 0, 255));
    child->value.set_behavior(boost::shared_ptr<world::World_object_behavior_base>(w.recorder("child")));
    parent->add_child(child);
    Object_reference grandchild = w.add("grandchild", child);
    // Bodies and touch areas are kept in separate lists per space, so one of each is attached, at
    // different depths, to see both lists follow the move.
    w.attach_rect(child, Collision_2d_type::collision_body, 0, 0, 1, 1);
    w.attach_rect(grandchild, Collision_2d_type::touch_area, 0, 0, 1, 1);
    EXPECT_EQ(w.scene.collision_scene.get_space_list(0).size(), 1u);
    EXPECT_EQ(w.scene.collision_scene.get_gui_space_list(0).size(), 1u);
    w.take();

    other->root->add_child(child);
    EXPECT_EQ(w.take(), (Journal{"child remove", "child added under ?"}));
    EXPECT_EQ(World_fixture::transform(child).get_space_index(), 1);
    EXPECT_EQ(World_fixture::transform(grandchild).get_space_index(), 1);
    EXPECT_TRUE(w.scene.collision_scene.get_space_list(0).empty());
    EXPECT_TRUE(w.scene.collision_scene.get_gui_space_list(0).empty());
    EXPECT_EQ(w.scene.collision_scene.get_space_list(1).size(), 1u);
    EXPECT_EQ(w.scene.collision_scene.get_gui_space_list(1).size(), 1u);
    auto& sprites = w.scene.sprite_renderer.get_space_list(1);
    ASSERT_FALSE(sprites.empty());
    // The list is circular around its sentinel, so the sentinel's predecessor is the last entry,
    // which has to be the moved child's sprite.
    EXPECT_EQ(sprites.sentinel()->prev->owner, child->value.sprite_reference.item);

    // Moving the parent transform moves the child.
    World_fixture::move(other->root, 5, 0);
    // m[3] is the x translation. The grandchild and its parent sit at 0, so the 5 comes down from
    // the root two levels above.
    EXPECT_FLOAT_EQ(World_fixture::transform(grandchild).get_matrix().m[3], 5);
}

TEST(World_scene, both_objects_of_a_colliding_pair_hear_of_it_each_as_itself) {
    World_fixture w;
    w.scene.collision_scene.set_group_pair(2, 1, 1);
    Object_reference small = w.add("small_group");
    Object_reference large = w.add("large_group");
    Object_reference far = w.add("far");
    // The bodies span 0 to 10 and 5 to 15 on both axes and overlap between 5 and 10. "far" shares
    // the group of the large one, so distance alone keeps it out.
    w.attach_rect(small, Collision_2d_type::collision_body, 0, 0, 10, 10)->group_id = 1;
    w.attach_rect(large, Collision_2d_type::collision_body, 5, 5, 10, 10)->group_id = 2;
    w.attach_rect(far, Collision_2d_type::collision_body, 50, 50, 10, 10)->group_id = 2;
    // A touch area never collides, however it overlaps.
    w.attach_rect(w.add("touch"), Collision_2d_type::touch_area, 0, 0, 10, 10)->group_id = 1;
    w.take();
    // The detection call takes no space argument; the space to examine is chosen here beforehand.
    w.scene.collision_scene.current_space_index = 0;
    w.scene.collision_scene.collision_detection_all<world::World_scene::Collision_behavior>();
    EXPECT_EQ(w.take(), (Journal{"large_group collide small_group", "small_group collide large_group"}));

    // Disabled shapes still collide; they are only hidden from touches.
    world::World_object_utility::set_collision_enable_all_children(w.scene.default_space->root, 0);
    EXPECT_EQ(small->value.collision_2d_reference->enable, 0);
    w.scene.collision_scene.collision_detection_all<world::World_scene::Collision_behavior>();
    EXPECT_EQ(w.take().size(), 2u);
    // At scale 1 this pixel is world (2, 2), inside both the small body and the touch area. With
    // the areas enabled again only "touch" answers, since a body is not picked by touches.
    w.touch(Phase::Down, 402, 238);
    EXPECT_TRUE(w.take().empty());
    world::World_object_utility::set_collision_enable_all_children(w.scene.default_space->root, 1);
    w.touch(Phase::Down, 402, 238);
    EXPECT_EQ(w.take(), (Journal{"touch down 402,238"}));
}

TEST(World_scene, replacing_a_circle_keeps_the_transform_and_sprite_working) {
    World_fixture w;
    Object_reference o = w.generator.new_item_box_sprite_color(graphics::Rect<float>(0, 0, 4, 4),
                                                               graphics::Color<unsigned char>(0, 0, 0, 255));
    w.scene.default_space->root->add_child(o);
    auto circle = w.attach_circle(o, Collision_2d_type::touch_area, 0, 0, 3);
    // Releasing the shape frees its slot and takes it off the touch list but leaves the transform
    // alone, because the sprite still uses it. The rectangle attached next picks up that same
    // transform.
    o->value.release_collision_2d_reference();
    EXPECT_FALSE(circle.is_available());
    EXPECT_TRUE(o->value.transform_2d_reference.is_available());
    EXPECT_TRUE(w.scene.collision_scene.get_gui_space_list(0).empty());
    auto rect = w.attach_rect(o, Collision_2d_type::touch_area, 0, 0, 4, 4);
    EXPECT_EQ(rect->transform_2d_reference.id, o->value.transform_2d_reference.id);
    EXPECT_EQ(o->value.sprite_reference->transform.id, o->value.transform_2d_reference.id);
    EXPECT_EQ(w.scene.collision_scene.get_gui_space_list(0).size(), 1u);
    o->value.set_behavior(boost::shared_ptr<world::World_object_behavior_base>(w.recorder("o")));
    // The move shows that the new shape follows the transform: its area is now 10 to 14 on both
    // axes and contains (11, 11), while the old area of 0 to 4 would miss it.
    World_fixture::move(o, 10, 10);
    w.touch(Phase::Down, 411, 229);  // world (11, 11)
    EXPECT_EQ(w.take(), (Journal{"o down 411,229"}));
}

TEST(World_scene, a_deep_hierarchy_is_walked_without_recursion) {
    World_fixture w;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer makes allocations slower and larger, so that build uses a shorter chain.
    const int depth = 50000;
#else
    const int depth = 200000;
#endif
    Object_reference top = w.add("");
    Object_reference leaf = top;
    // Each new object becomes the only child of the one before. A walk that used a stack frame per
    // level could exhaust the stack at this depth.
    for (int i = 0; i < depth; ++i) leaf = w.add("", leaf);
    // Only the leaf has a touch area and a recorder, so the journal entries show that the step and
    // the picking got all the way down.
    w.attach_rect(leaf, Collision_2d_type::touch_area, -1, -1, 2, 2);
    leaf->value.set_behavior(boost::shared_ptr<world::World_object_behavior_base>(w.recorder("leaf")));
    w.take();
    w.scene.step();
    w.touch(Phase::Down, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"leaf init", "leaf step", "leaf down 400,240"}));
    // The root has order 0 and top has 1, and the loop adds one per level, which makes the leaf
    // 200001 for a depth of 200000.
    EXPECT_EQ(World_fixture::transform(leaf).tree_order, depth + 1);  // after the space root and top
    top->value.destroy();
    w.scene.check_destroy();
    EXPECT_FALSE(leaf.is_available());
    // Both pools fall back to a single live entry, so the destroy pass released the transforms of
    // the chain along with its objects.
    EXPECT_EQ(w.scene.object_tree.pool.live_count(), 1u);  // the space root
    EXPECT_EQ(w.scene.transform_2d_pool.tree_pool.pool.live_count(), 1u);
}
