// The script-world object of a script sprite: its two rectangles, the wrapper
// that forwards world events to the script's behaviour, and touch routing.
#include <gtest/gtest.h>

#include <exception>

#include "collision/collision_2d_shape_type.h"
#include "collision/collision_2d_type.h"
#include "sprite_fixture.h"

namespace zlt::test {
namespace {

using Info = Game_basic_object_sprite_info;

// Yields null when the object has no behaviour or one of another type, so a test asserts the
// result before using it.
Game_basic_object_sprite_behavior* wrapper_of(const Info& info) {
    return dynamic_cast<Game_basic_object_sprite_behavior*>(info.object->value.behavior.get());
}

// The result refers into the object's own shape and is no copy, so it must not be kept longer than
// that object.
const collision::Collision_box& rect_of(const Object_reference& o) {
    return o->value.collision_2d_reference.get_rect()->rect;
}

// The event is handed back because routing reports through it: after the same call the tests read
// unhandled as 1 or 0, depending on whether a script consumed the touch.
framework::Event_touch touch(Sprite_fixture& f, int x, int y) {
    framework::Event_touch e;
    e.phase = framework::Event_touch::Phase::Down;
    e.x = x;
    e.y = y;
    f.script_world().touch_input(e);
    return e;
}

// Creating the sprite calls nothing on the script's behaviour. The first world step delivers init
// and then step, and the second adds a step without another init.
TEST(Game_basic_object_sprite_behavior, the_inner_behaviour_starts_once_right_before_its_first_step) {
    Sprite_fixture f;
    Info& info = f.add_sprite();
    Script_behavior* inner = Sprite_fixture::inner_of(info);
    EXPECT_TRUE(inner->journal.empty());
    f.script_world().step();
    f.script_world().step();
    EXPECT_EQ(inner->journal, (std::vector<std::string>{"init", "step", "step"}));
    EXPECT_EQ(inner->init_called, 1);
}

// The picture is 40 by 20 inside a 64 by 32 texture. The rectangles take the picture's size, not
// the padded one, and centre it on the object: x is -40 / 2 = -20 and y is -20 / 2 = -10.
TEST(Game_basic_object_sprite_behavior, both_rectangles_are_the_destination_in_the_objects_space) {
    Sprite_fixture f;
    f.add_texture("pic", 40, 20, 64, 32);
    Info& info = f.add_sprite("pic");
    Game_basic_object_sprite_behavior* wrapper = wrapper_of(info);
    ASSERT_NE(wrapper, nullptr);
    Object_reference gui = wrapper->gui_object;
    ASSERT_TRUE(gui.is_available());
    // The touch area belongs to a child object, which is how a change to the parent's position or
    // scale also moves or grows the area that can be touched.
    EXPECT_EQ(gui->parent.index, info.object.index);
    EXPECT_EQ(info.object->value.collision_2d_reference->collision_type, collision::Collision_2d_type::collision_body);
    EXPECT_EQ(gui->value.collision_2d_reference->collision_type, collision::Collision_2d_type::touch_area);
    for (const Object_reference& o : {info.object, gui}) {
        const collision::Collision_box& r = rect_of(o);
        EXPECT_FLOAT_EQ(r.x, -20.0f);
        EXPECT_FLOAT_EQ(r.y, -10.0f);
        EXPECT_FLOAT_EQ(r.width, 40.0f);
        EXPECT_FLOAT_EQ(r.height, 20.0f);
    }
    EXPECT_TRUE(info.object->value.sprite_reference.is_available());

    // Moved by the record, the touch area goes with it.
    Script_behavior* inner = Sprite_fixture::inner_of(info);
    // Screen point (400, 225) is the world origin, where an unmoved sprite lies. The script
    // receives the touch but does not consume it, so it still counts as unhandled.
    EXPECT_EQ(touch(f, 400, 225).unhandled, 1);
    EXPECT_EQ(inner->journal, (std::vector<std::string>{"down"}));
    info.set_position(math::Vector3(600.0f, 100.0f, 0.0f));
    inner->journal.clear();
    touch(f, 400, 225);
    EXPECT_TRUE(inner->journal.empty());
    // This is 15 right and 5 down of the new position, within the half extents of 20 and 10.
    touch(f, 615, 105);
    EXPECT_EQ(inner->journal, (std::vector<std::string>{"down"}));
    info.set_scale(math::Vector3(2.0f, 2.0f, 1.0f));
    inner->journal.clear();
    // The offset of 35 and 15 would miss the unscaled area. Doubled half extents of 40 and 20 take
    // it in, so the hit proves that scale reaches the touch area.
    touch(f, 635, 115);
    EXPECT_EQ(inner->journal, (std::vector<std::string>{"down"}));
}

TEST(Game_basic_object_sprite_behavior, a_touch_consumed_by_the_script_stops_the_picking) {
    Sprite_fixture f;
    f.add_texture("pic", 40, 40, 64, 64);
    Info& a = f.add_sprite("pic");
    Info& b = f.add_sprite("pic");
    Script_behavior* ia = Sprite_fixture::inner_of(a);
    Script_behavior* ib = Sprite_fixture::inner_of(b);
    touch(f, 400, 225);
    // The sprites lie on top of each other, and as neither consumes the touch, both get it.
    EXPECT_EQ(ia->journal.size() + ib->journal.size(), 2u);

    ia->journal.clear();
    ib->journal.clear();
    ia->consume = ib->consume = true;
    EXPECT_EQ(touch(f, 400, 225).unhandled, 0);
    // Only the total is checked, so the test does not depend on which of the two overlapping
    // sprites is picked first.
    EXPECT_EQ(ia->journal.size() + ib->journal.size(), 1u);
}

TEST(Game_basic_object_sprite_behavior, collisions_reach_the_inner_behaviour_with_the_objects_shape) {
    Sprite_fixture f;
    f.add_texture("pic", 40, 40, 64, 64);
    Info& a = f.add_sprite("pic");
    Info& b = f.add_sprite("pic");
    // Both are 40 wide and their centres are now 20 apart, so a covers -20 to 20 and b covers 0 to
    // 40 in world x, and they overlap.
    b.set_position(math::Vector3(420.0f, 225.0f, 0.0f));
    a.object->value.collision_2d_reference->group_id = 1;
    b.object->value.collision_2d_reference->group_id = 2;
    f.script_world().collision_scene.set_group_pair(1, 2, 1);
    // The detection call takes no space as an argument, so the space has to be set on the scene
    // beforehand.
    f.script_world().collision_scene.current_space_index = f.script_world().default_space->index;
    f.script_world().collision_scene.collision_detection_all<world::World_scene::Collision_behavior>();
    Script_behavior* ia = Sprite_fixture::inner_of(a);
    EXPECT_EQ(ia->journal, (std::vector<std::string>{"collision"}));
    // The shape handed to a's script is that of a's own object, not that of the sprite it hit.
    EXPECT_EQ(ia->last_collision, &a.object->value);
    EXPECT_EQ(Sprite_fixture::inner_of(b)->journal, (std::vector<std::string>{"collision"}));
}

TEST(Game_basic_object_sprite_behavior, a_foreign_behaviour_is_refused_and_none_gives_no_touch_child) {
    Sprite_fixture f;
    world::World_scene& w = f.script_world();
    // Counted before the refused call, so that an object left behind by the exception would show
    // up as a difference.
    const uint32_t before = w.object_tree.pool.live_count();
    const graphics::Color<unsigned char> white(255, 255, 255, 255);
    const graphics::Rect<float> rect(-8.0f, -8.0f, 16.0f, 16.0f);
    boost::shared_ptr<world::World_object_behavior_base> foreign(new Script_behavior());
    EXPECT_THROW(Game_basic_object_sprite_behavior::create_collision(
                     &w, nullptr, f.root->get_second_object_generator(), nullptr, rect, white, rect, 0,
                     graphics::Rect<int>(), "", white, 0u, foreign),
                 std::bad_exception);
    // The half-built object goes with the next destroy pass.
    w.check_destroy();
    EXPECT_EQ(w.object_tree.pool.live_count(), before);

    // An empty behaviour pointer, unlike a foreign one, is accepted. The object still gets its
    // collision rectangle, but neither a behaviour nor the child that would take touches.
    Object_reference bare = Game_basic_object_sprite_behavior::create_collision(
        &w, nullptr, f.root->get_second_object_generator(), nullptr, rect, white, rect, 0, graphics::Rect<int>(), "",
        white, 0u, boost::shared_ptr<world::World_object_behavior_base>());
    ASSERT_TRUE(bare.is_available());
    EXPECT_FALSE(bare->value.behavior);
    EXPECT_FALSE(bare->first_child.is_available());
    EXPECT_FLOAT_EQ(rect_of(bare).width, 16.0f);
}

}  // namespace
}  // namespace zlt::test
