// Collision and touch shapes of script sprites: the geometry `collision`
// sets, and real touch picking and the real collision pass on it.
#include "collision/collision_2d_shape_type.h"
#include "game_basic/mruby_common/sprite_script_fixture.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"

namespace zlt::test {
namespace {

using Phase = framework::Event_touch::Phase;
using Shape_kind = collision::Collision_2d_shape_type;

// Sets collision shapes on one sprite from script and checks them as stored geometry, as touch
// targets and in the collision pass. SetUp places $s, a 32 x 32 image, with its centre at [100,
// 100], and the numbers in the tests build on that. A sprite carries two shapes, one on its own
// object for collisions and one on a child object for touches, and body and touch_child reach
// them. The script call is expected to give both the same geometry, but the group id only to the
// first.
class Sprite_collision_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        add_texture("box", 32, 32);
        ASSERT_TRUE(run("$s = scene_add(:image, texture: :box, name: :s, center_position: [100, 100])"));
    }
    world::World_scene::World_object& body() { return info(id_of("s")).object->value; }
    // The touch shape sits one level deeper: the sprite's behaviour holds a GUI object, whose
    // value carries the shape.
    world::World_scene::World_object& touch_child() {
        auto* wrapper = dynamic_cast<game_basic::Game_basic_object_sprite_behavior*>(body().behavior.get());
        return wrapper->gui_object->value;
    }
    // Valid only while the object holds a rectangle, so the type is checked before this is used.
    const collision::Collision_box& rect(world::World_scene::World_object& o) {
        return o.collision_2d_reference.get_rect()->rect;
    }
};

TEST_F(Sprite_collision_test, RectanglesAndCirclesFromTheTable) {
    struct Case {
        const char* call;
        int kind;
        float x, y, w_or_r, h;
    } cases[] = {
        {"$s.collision(:rect, width: [64, 32], position: [0, 0])", Shape_kind::rect, -16, -16, 64, 32},
        {"$s.collision(:rect, width: [64, 32], position: [0, 0], mode: :center)", Shape_kind::rect, 0, -32, 64, 32},
        {"$s.collision(:rect, {})", Shape_kind::rect, 0, -32, 64, 32},
        {"$s.collision(:circle, radius: 10, position: [16, 16], mode: :left_top)", Shape_kind::circle, 0, 0, 10, 0},
        {"$s.collision(:circle, position: [nil, 4], mode: :center)", Shape_kind::circle, 0, -4, 10, 0},
        // A new rectangle starts at the collision scene's defaults.
        {"$s.collision(:rect, width: [10, 10])", Shape_kind::rect, 0, 0, 10, 10},
        {"$s.collision(:oval, width: [1, 1])", Shape_kind::rect, 0, 0, 10, 10},
        {"$s.collision(:rect, width: 5, position: 'x')", Shape_kind::rect, 0, 0, 10, 10},
    };
    // The cases run in order on one sprite, and omitted keys keep what the case before left.
    // Script y runs down and shape y runs up: a box 32 high at y 0 in :center mode starts at -32.
    // Without a mode, positions count from the left top corner, so the half size of 16 comes in: x
    // is 0 - 16 = -16 and y is 16 - 32 = -16.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // collision returns the sprite, even for an unknown kind such as :oval, which leaves the
        // shape as it was.
        ASSERT_EQ(query(c.call + std::string(".equal?($s)")), "true");
        for (world::World_scene::World_object* o : {&body(), &touch_child()}) {
            ASSERT_TRUE(o->collision_2d_reference.is_available());
            ASSERT_EQ(o->collision_2d_reference.type, c.kind);
            if (c.kind == Shape_kind::rect) {
                EXPECT_FLOAT_EQ(rect(*o).x, c.x);
                EXPECT_FLOAT_EQ(rect(*o).y, c.y);
                EXPECT_FLOAT_EQ(rect(*o).width, c.w_or_r);
                EXPECT_FLOAT_EQ(rect(*o).height, c.h);
            } else {
                auto circle = o->collision_2d_reference.get_circle();
                EXPECT_FLOAT_EQ(circle->center.x, c.x);
                EXPECT_FLOAT_EQ(circle->center.y, c.y);
                EXPECT_FLOAT_EQ(circle->radius, c.w_or_r);
            }
        }
    }
    EXPECT_EQ(query("$s.collision(:rect, 5)"), "raised TypeError: Integer cannot be converted to Hash");
    EXPECT_EQ(query("$s.collision(:rect)"), "raised ArgumentError: wrong number of arguments (given 1, expected 2)");
}

TEST_F(Sprite_collision_test, GroupGoesOnlyToTheCollisionShapeAndNoneTakesBothAway) {
    ASSERT_TRUE(run("$s.collision(:rect, group_id: 7)"));
    EXPECT_EQ(body().collision_2d_reference->group_id, 7);
    EXPECT_EQ(touch_child().collision_2d_reference->group_id, 0);
    // :none removes the shapes but not the handler: the same on_touch_down runs again below, once
    // a new shape is set.
    ASSERT_TRUE(run("$s.event(:on_touch_down, proc { $down = true }); $s.collision(:none, {})"));
    EXPECT_FALSE(body().collision_2d_reference.is_available());
    EXPECT_FALSE(touch_child().collision_2d_reference.is_available());
    touch(Phase::Down, 100, 100);
    EXPECT_EQ(query("$down"), "nil");
    ASSERT_TRUE(run("$s.collision(:rect, width: [10, 10], position: [0, 0], mode: :center)"));
    // The box reaches 10 px right and down from the centre, from 100 to 110 on both axes, so 104,
    // 104 is inside.
    touch(Phase::Down, 104, 104);
    EXPECT_EQ(query("$down"), "true");
}

TEST_F(Sprite_collision_test, PickingAndTheCollisionPassUseTheNewShapes) {
    // A circle of radius 5 round the centre: a touch 8 px off misses it.
    ASSERT_TRUE(
        run("$hits = []; $s.event(:on_touch_down, proc { |e| $hits << [e.x, e.y] }); "
            "$s.collision(:circle, radius: 5, position: [0, 0], mode: :center)"));
    touch(Phase::Down, 108, 100);
    // This touch is 3 and 2 px off, a distance of about 3.6, which is inside the radius of 5. The
    // handler gets the screen position, not an offset from the sprite.
    touch(Phase::Down, 103, 98);
    EXPECT_EQ(query("$hits"), "[[103, 98]]");
    // Two sprites apart whose collision rectangles reach each other.
    ASSERT_TRUE(
        run("$log = []; $t = scene_add(:image, texture: :box, name: :t, center_position: [200, 100]); "
            "$s.collision(:rect, width: [120, 10], position: [0, 0], mode: :center, group_id: 1); "
            "$t.collision(:rect, group_id: 2); $t.event(:on_collision, proc { |e| $log << e.pair[1].equal?($s) })"));
    // The shape of $s runs from x 100 to 220 and so passes the centre of $t at 200, though the
    // images are far apart. The pair of groups is set before the frame that runs the pass.
    script_world().collision_scene.set_group_pair(1, 2, 1);
    ASSERT_TRUE(script_frames(1));
    // uniq keeps the check independent of how often the handler ran; the second sprite of the pair
    // must be $s each time.
    EXPECT_EQ(query("$log.uniq"), "[true]");
}

TEST_F(Sprite_collision_test, ATemplateCollisionIsAppliedAtCreation) {
    ASSERT_TRUE(
        run("ZoltaCommonTable[:sprite_template_table][:round] = { collision: { type: :circle, "
            "table: { radius: 3, group_id: 4 } } }; "
            "ZoltaCommonTable[:sprite_template_table][:odd] = { collision: 5 }; "
            "scene_add(:image, texture: :box, name: :r, template: :round); "
            "scene_add(:image, texture: :box, name: :o, template: :odd)"));
    world::World_scene::World_object& r = info(id_of("r")).object->value;
    ASSERT_EQ(r.collision_2d_reference.type, Shape_kind::circle);
    EXPECT_FLOAT_EQ(r.collision_2d_reference.get_circle()->radius, 3.0f);
    EXPECT_EQ(r.collision_2d_reference->group_id, 4);
    // A collision entry that is no Hash is passed over, and the sprite keeps the rectangle it was
    // created with.
    EXPECT_EQ(info(id_of("o")).object->value.collision_2d_reference.type, Shape_kind::rect);
}

}  // namespace
}  // namespace zlt::test
