/*
 * Builds buttons and message windows in a scene on an 800 by 480 screen and checks the object
 * trees, touch areas and touch routing that result. The helpers put a created widget under the
 * root of the default space. Touches then go in through the scene, and recording behaviours write
 * what reaches them into the fixture's journal, which take() hands over and empties. A floor
 * object below the widgets shows which touches got past them. Tests keep a plain pointer to a
 * recorder to look at the references that creation filled in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>

#include <boost/shared_ptr.hpp>

#include "gui/gui_behavior_button.h"
#include "gui/gui_behavior_label.h"
#include "gui/gui_behavior_message_window.h"
#include "gui/support/gui_fixture.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "world/world_object_utility.h"

using namespace zlt;
using graphics::Color;
using graphics::Rect;
using gui::GUI_behavior_button;
using gui::GUI_behavior_label;
using gui::GUI_behavior_message_window;
using test::GUI_fixture;
using test::Journal;
using test::Object_reference;
using Phase = framework::Event_touch::Phase;
using Behavior_pointer = boost::shared_ptr<world::World_object_behavior_base>;

namespace {

const Color<unsigned char> white(255, 255, 255, 255);
// The channels differ from each other and from white, so a check of red alone (10) shows that the
// label got this colour and not the one of the button's face.
const Color<unsigned char> ink(10, 20, 30, 255);
const Rect<float> whole(0, 0, 1, 1);

using Button_recorder = test::Touch_recorder<GUI_behavior_button>;
using Window_recorder = test::Touch_recorder<GUI_behavior_message_window>;

// Each test gets a fixture of its own, so scene, object pool and journal start fresh and live
// counts can be compared within one test.
struct Widgets : ::testing::Test {
    // Creation leaves the button outside the tree, so the helper adds it to the root itself. An
    // unavailable result is passed on unattached for the test to assert on, and an exception from
    // create leaves before anything is added.
    Object_reference button(const Rect<float>& rect, int with_label, Behavior_pointer behavior) {
        Object_reference r = GUI_behavior_button::create(&w.scene, nullptr, &w.generator, texture(), rect, white,
                                                         whole, with_label, Rect<int>(4, 4, 100, 20), "OK", ink, 24,
                                                         behavior);
        if (r.is_available()) w.scene.default_space->root->add_child(r);
        return r;
    }
    // Works like button(), but the label is part of the window and not a choice. Each call of
    // texture() makes a new object, so the two texture arguments are not shared.
    Object_reference window(const Rect<float>& rect, Behavior_pointer behavior) {
        Object_reference r = GUI_behavior_message_window::create(
            &w.scene, nullptr, &w.generator, texture(), rect, white, whole, 1, Rect<int>(16, 16, 608, 112), "text",
            ink, 32, texture(), behavior);
        if (r.is_available()) w.scene.default_space->root->add_child(r);
        return r;
    }
    // The renderer returns a plain pointer from new, so the shared_ptr takes ownership here and
    // the texture goes with its last holder.
    boost::shared_ptr<renderer::Texture_base> texture() {
        return boost::shared_ptr<renderer::Texture_base>(w.renderer.get_texture_standard());
    }
    // Something under the widgets that reports what reaches it.
    void floor() {
        Object_reference r = w.scene.new_item(world::World_scene::World_object());
        auto shape = w.scene.collision_scene.new_item(collision::Collision_2d_shape_type::rect,
                                                      collision::Collision_2d_type::touch_area);
        // World x from -400 to 400 and y from -240 to 240 is the whole screen, so a touch missing
        // from the floor's journal lines was consumed above it.
        shape.get_rect()->rect = collision::Collision_box(-400, -240, 800, 480);
        r->value.set_collision_2d_reference(shape);
        // This recorder consumes touches too, which does not matter as long as nothing under test
        // lies below it.
        r->value.set_behavior(Behavior_pointer(new test::Touch_recorder<>(&w.journal, "floor")));
        w.scene.default_space->root->add_child(r);
        // The floor shares its parent with the widgets, so the layer has to put it underneath.
        // Above them it would consume the touches before a widget saw them.
        GUI_fixture::transform(r).layer_order = -1;
    }
    // Needs an object whose collision reference is a rectangle. The box comes back as a copy in
    // the object's own coordinates.
    static collision::Collision_box area_of(const Object_reference& r) {
        return r->value.collision_2d_reference.get_rect()->rect;
    }
    GUI_fixture w;
};

}  // namespace

TEST_F(Widgets, A_button_without_behaviour_has_no_touch_area_so_touches_go_below) {
    floor();
    // The square is centred on the world origin, so the touch at 400,240 falls in its middle and
    // would be caught if the button had a touch area.
    Object_reference b = button(Rect<float>(-50, -50, 100, 100), 0, Behavior_pointer());
    ASSERT_TRUE(b.is_available());
    EXPECT_TRUE(GUI_fixture::children(b).empty());
    EXPECT_FALSE(b->value.behavior);
    ASSERT_TRUE(b->value.sprite_reference.is_available());
    w.touch(Phase::Down, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"floor down 400,240"}));
}

TEST_F(Widgets, A_button_with_behaviour_and_label_nests_label_then_touch_area) {
    floor();
    // The shared pointer made on the next line owns the recorder. The plain pointer stays valid
    // while the button holds its behaviour, which the check of behavior.get() confirms.
    auto* recorder = new Button_recorder(&w.journal, "button");
    Object_reference b = button(Rect<float>(-50, -20, 100, 40), 1, Behavior_pointer(recorder));
    ASSERT_TRUE(b.is_available());
    EXPECT_EQ(b->value.behavior.get(), recorder);
    auto kids = GUI_fixture::children(b);
    ASSERT_EQ(kids.size(), 1u);
    Object_reference label = kids[0];
    GUI_behavior_label* label_behavior = dynamic_cast<GUI_behavior_label*>(label->value.behavior.get());
    ASSERT_NE(label_behavior, nullptr);
    EXPECT_EQ(label_behavior->loader->text, "OK");
    EXPECT_EQ(label_behavior->loader->point_size, 24u);
    EXPECT_EQ(label_behavior->loader->color.r, 10);
    auto grandkids = GUI_fixture::children(label);
    ASSERT_EQ(grandkids.size(), 1u);
    Object_reference area = grandkids[0];
    auto box = area_of(area);
    EXPECT_EQ(box.x, -50);
    EXPECT_EQ(box.y, -20);
    EXPECT_EQ(box.width, 100);
    EXPECT_EQ(box.height, 40);
    // Creation hands the behaviour references to its object, label and touch area. Equal pool
    // indices show that they name the very objects found by walking the tree.
    EXPECT_EQ(recorder->object.index, b.index);
    EXPECT_EQ(recorder->label.index, label.index);
    EXPECT_EQ(recorder->collision.index, area.index);
    EXPECT_TRUE(dynamic_cast<GUI_behavior_button::Collision_behavior*>(area->value.behavior.get()) != nullptr);

    // The three phases reach the button and stop there; outside, the floor gets them.
    w.touch(Phase::Down, 400, 240);
    // In world units the move and the up are at (20, 10) and (30, 15), inside the box of -50 to 50
    // by -20 to 20. The last touch has x = 60 and misses it by 10.
    w.touch(Phase::Move, 420, 250);
    w.touch(Phase::Up, 430, 255);
    w.touch(Phase::Down, 460, 240);
    EXPECT_EQ(w.take(), (Journal{"button down 400,240", "button move 420,250", "button up 430,255",
                                 "floor down 460,240"}));
    // A behaviour that lets the touch go on lets the floor see it too.
    recorder->consume = 0;
    w.touch(Phase::Down, 400, 240);
    EXPECT_EQ(w.take(), (Journal{"button down 400,240", "floor down 400,240"}));
}

TEST_F(Widgets, A_button_without_label_puts_its_touch_area_under_itself) {
    auto* recorder = new Button_recorder(&w.journal, "button");
    Object_reference b = button(Rect<float>(0, 0, 10, 10), 0, Behavior_pointer(recorder));
    auto kids = GUI_fixture::children(b);
    ASSERT_EQ(kids.size(), 1u);
    // With no label in between, the area hangs directly on the button, and the label reference of
    // the behaviour stays unset.
    EXPECT_EQ(kids[0].index, recorder->collision.index);
    EXPECT_FALSE(recorder->label.is_available());
}

TEST_F(Widgets, A_label_of_a_button_without_behaviour_still_goes_with_the_button) {
    Object_reference b = button(Rect<float>(0, 0, 10, 10), 1, Behavior_pointer());
    auto kids = GUI_fixture::children(b);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(dynamic_cast<GUI_behavior_label*>(kids[0]->value.behavior.get()) != nullptr);
    // Counted after creation, so the difference covers what the destruction releases. The button
    // and its label make 2; a label left behind would give live - 1.
    uint32_t live = w.scene.object_tree.pool.live_count();
    b->value.destroy();
    // The count is compared after this pass over the scene, not straight after destroy().
    w.scene.check_destroy();
    EXPECT_EQ(w.scene.object_tree.pool.live_count(), live - 2);
}

TEST_F(Widgets, A_button_behaviour_of_another_type_is_refused_and_builds_nothing) {
    uint32_t live = w.scene.object_tree.pool.live_count();
    // A recorder on the default base is a valid behaviour but not a GUI_behavior_button, so create
    // throws. Equal counts before and after show that no partly built button or label stays in the
    // pool.
    Behavior_pointer other(new test::Touch_recorder<>(&w.journal, "other"));
    EXPECT_THROW(button(Rect<float>(0, 0, 10, 10), 1, other), std::bad_exception);
    EXPECT_EQ(w.scene.object_tree.pool.live_count(), live);
}

TEST_F(Widgets, The_collision_behaviour_without_target_does_nothing) {
    // Built directly, the forwarders have no widget behaviour to pass the touch to. They must cope
    // with that and leave unhandled at 1, so that the touch can go on to whatever lies below.
    GUI_behavior_button::Collision_behavior button_forward;
    GUI_behavior_message_window::Collision_behavior window_forward;
    framework::Event_touch e;
    button_forward.on_touch_down(e);
    window_forward.on_touch_up(e);
    EXPECT_EQ(e.unhandled, 1);
}

TEST_F(Widgets, A_message_window_catches_touches_three_screens_wide_and_places_its_icon) {
    floor();
    auto* recorder = new Window_recorder(&w.journal, "window");
    Object_reference m = window(Rect<float>(0, 0, 640, 144), Behavior_pointer(recorder));
    ASSERT_TRUE(m.is_available());
    // The window's top left corner moves to world (-320, -180), which is pixel (80, 60), so the
    // later checks also cover a window away from the origin.
    GUI_fixture::transform(m).x = -320;
    GUI_fixture::transform(m).y = -180;
    GUI_fixture::transform(m).change();

    // Window object: label then icon; the touch area is the label's child.
    ASSERT_TRUE(recorder->label.is_available());
    ASSERT_TRUE(recorder->icon.is_available());
    ASSERT_TRUE(recorder->collision.is_available());
    EXPECT_EQ(recorder->object.index, m.index);
    auto kids = GUI_fixture::children(m);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].index, recorder->label.index);
    EXPECT_EQ(kids[1].index, recorder->icon.index);
    auto label_kids = GUI_fixture::children(recorder->label);
    ASSERT_EQ(label_kids.size(), 1u);
    EXPECT_EQ(label_kids[0].index, recorder->collision.index);

    // One screen is added on each side of an 800 by 480 one: x runs from -800 to 1600 and y from
    // -480 to 960. With the window shifted by (-320, -180) the screen still lies well inside.
    auto box = area_of(recorder->collision);
    EXPECT_EQ(box.x, -800);
    EXPECT_EQ(box.y, -480);
    EXPECT_EQ(box.width, 2400);
    EXPECT_EQ(box.height, 1440);

    // Icon: a 16 by 16 box at (608, 16) on a quarter of its texture.
    geometry::Transform_2d& it = GUI_fixture::transform(recorder->icon);
    EXPECT_FLOAT_EQ(it.x, 608);
    EXPECT_FLOAT_EQ(it.y, 16);
    EXPECT_FLOAT_EQ(it.angle, 0);
    auto icon_sprite = recorder->icon->value.sprite_reference;
    ASSERT_TRUE(icon_sprite.is_available());
    // The largest x and y are the far corner of the icon, measured from its own origin, and so its
    // size. The largest u and v give the part of the texture in use: 0.5 by 0.5 is a quarter.
    float x1 = 0, y1 = 0, u1 = 0, v1 = 0;
    for (const auto& p : icon_sprite->vertices->vertices) {
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
        u1 = std::max(u1, p.u);
        v1 = std::max(v1, p.v);
    }
    EXPECT_FLOAT_EQ(x1, 16);
    EXPECT_FLOAT_EQ(y1, 16);
    EXPECT_FLOAT_EQ(u1, 0.5f);
    EXPECT_FLOAT_EQ(v1, 0.5f);
    EXPECT_FALSE(recorder->icon->value.behavior);
    EXPECT_TRUE(GUI_fixture::children(recorder->icon).empty());

    // Every touch, anywhere on the screen, is the window's while it is on.
    w.touch(Phase::Down, 0, 0);
    // Both corners lie outside the window's own rectangle, which covers pixels 80 to 720 by 60 to
    // 204, so it is the wide touch area that catches them.
    w.touch(Phase::Up, 799, 479);
    EXPECT_EQ(w.take(), (Journal{"window down 0,0", "window up 799,479"}));
    // The touch area sits two levels down, under the label, so switching off the direct children
    // alone would leave it catching touches.
    world::World_object_utility::set_collision_enable_all_children(m, 0);
    w.touch(Phase::Down, 5, 5);
    EXPECT_EQ(w.take(), (Journal{"floor down 5,5"}));
}

TEST_F(Widgets, A_message_window_without_behaviour_has_no_touch_area_but_its_label_and_icon) {
    Object_reference m = window(Rect<float>(0, 0, 640, 144), Behavior_pointer());
    ASSERT_TRUE(m.is_available());
    auto kids = GUI_fixture::children(m);
    ASSERT_EQ(kids.size(), 2u);
    // A touch area would hang under the label, so it is the children of the children that must be
    // absent.
    for (auto& k : kids) EXPECT_TRUE(GUI_fixture::children(k).empty());
}

TEST_F(Widgets, The_message_window_base_ignores_touches) {
    // No object is attached, so these calls, on_step included, must work without one. The event is
    // shared by the three touch calls, and none of them may clear unhandled.
    GUI_behavior_message_window plain;
    framework::Event_touch e;
    plain.on_touch_down(e);
    plain.on_touch_move(e);
    plain.on_touch_up(e);
    plain.on_step();
    EXPECT_EQ(e.unhandled, 1);
}
