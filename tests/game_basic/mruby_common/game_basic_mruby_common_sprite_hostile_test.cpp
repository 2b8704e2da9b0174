// Scripts that write what the engine must not trust: instance variables of
// sprite objects, the shared tables, odd values and odd numbers. Each ends
// in frames with touches and collisions: nil or a clear script error, no
// crash, no hang, nothing but the script's own sprite touched.
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

using Phase = framework::Event_touch::Phase;

class Sprite_hostile_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        add_texture("box", 32, 32);
        ASSERT_TRUE(
            run("$steps = Hash.new(0); def make(name, x); s = scene_add(:image, texture: :box, name: name, "
                "center_position: [x, 100]); s.event(:on_step, proc { $steps[name] += 1 }); "
                "s.event(:on_touch_down, proc { $steps[:touched] += 1 }); s.collision(:rect, group_id: 1); s; end; "
                "$a = make(:a, 100); $b = make(:b, 110)"));
        script_world().collision_scene.set_group_pair(1, 1, 1);
    }

    // Frames with a touch on both sprites; the script thread is still answering afterwards.
    void exercise() {
        ASSERT_TRUE(script_frames(2));
        touch(Phase::Down, 105, 100);
        touch(Phase::Up, 105, 100);
        ASSERT_TRUE(script_frames(2));
        ASSERT_EQ(query("1 + 1"), "2");
    }
};

TEST_F(Sprite_hostile_test, AForgedSpriteInfoIsNeverRead) {
    EXPECT_EQ(query("$a.instance_eval { @sprite_info = 5 }; $a.set_rotation(2).get_rotation"), "2.0");
    exercise();
}

TEST_F(Sprite_hostile_test, ClearingDestroyedAfterTheRemovalBringsNothingBack) {
    ASSERT_TRUE(run("$a.delete"));
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(query("$a.instance_eval { @destroyed = nil }; [$a.get_position, $a.set_rotation(1), $a.delete, "
                    "$a.get_children, $a.collision(:rect, {}), $a.set_text('x')]"),
              "[nil, nil, nil, nil, nil, nil]");
    exercise();
}

TEST_F(Sprite_hostile_test, AnotherSpritesIdReachesNeitherSprite) {
    const int b = id_of("b");
    EXPECT_EQ(
        query("$a.instance_eval { @id = " + std::to_string(b) + " }; [$a.set_rotation(1), $a.delete, $b.get_rotation]"),
        "[nil, nil, 0.0]");
    EXPECT_EQ(info(b).destroyed, 0);
    // Removed through its own record: b stays.
    ASSERT_TRUE(run("$b.instance_eval { @id = 999 }; $c = make(:c, 300); $c.instance_eval { @id = " +
                    std::to_string(b) + " }; scene_delete(:c)"));
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(pool->sprites.count(b), 1u);
    EXPECT_EQ(id_of("c") != 0 && pool->sprites.count(id_of("c")) == 0, true);
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_table].key?(" + std::to_string(b) + ")"), "true");
    exercise();
}

TEST_F(Sprite_hostile_test, ASpriteObjectOfTheScriptsOwnIsNoSprite) {
    EXPECT_EQ(query("x = ZoltaCommonSprite.new; r = [x.get_position, x.set_position(1, 1), x.delete, $a.add_child(x)]; "
                    "x.instance_eval { @id = 1 }; r << x.set_rotation(1)"),
              "[nil, nil, nil, nil, nil]");
    exercise();
}

TEST_F(Sprite_hostile_test, TheSharedTablesClearedReplacedOrFrozen) {
    ASSERT_TRUE(run("ZoltaCommonTable[:sprite_table].clear; GC.start"));
    exercise();
    EXPECT_EQ(query("$steps[:a] > 0 && $steps[:b] > 0"), "true");
    EXPECT_EQ(query("[scene_event(:a, :on_step) { }, get_sprite(:a), $a.set_data(:k, 1)]"), "[nil, nil, nil]");
    EXPECT_NE(errors().find("sprite set_data, cannot find"), std::string::npos) << errors();
    ASSERT_TRUE(
        run("ZoltaCommonTable[:sprite_table] = 5; ZoltaCommonTable[:sprite_template_table] = 5; "
            "$c = make(:c, 200); $a.delete"));
    exercise();
    EXPECT_EQ(query("[$c.get_position.class, scene_add(:image, texture: :box, template: :t)]"), "[Array, nil]");
    ASSERT_TRUE(run("ZoltaCommonTable[:sprite_table] = {}.freeze; $d = make(:d, 300); $d.delete"));
    exercise();
    EXPECT_EQ(pool->sprites.count(id_of("d")), 0u);
}

TEST_F(Sprite_hostile_test, WrongKindsInThePerSpriteTable) {
    ASSERT_TRUE(
        run("$steps.clear; t = $a.instance_eval { @table }; t[:event] = 5; t[:commands] = 5; t[:variable] = 5; "
            "t[:event_instance_table] = 5; $b.instance_eval { @table }[:event] = Hash.new { raise 'default' }; "
            "$b.instance_eval { @table }[:event_instance_table][:on_collision].instance_eval { @pair = 5 }"));
    exercise();
    EXPECT_EQ(query("[$a.event(:on_step) { }, $a.run_commands(:motion, :m), $a.get_data(:k), $steps[:a]]"),
              "[nil, nil, nil, 0]");
    EXPECT_EQ(errors().find("default"), std::string::npos) << errors();
}

TEST_F(Sprite_hostile_test, ASetCommandsArrayHeldByNothingButTheListSurvivesCollections) {
    ASSERT_TRUE(
        run("$n = 0; $a.set_commands(:motion, :m, [{ name: :proc_call, proc: proc { $n += 1; GC.start } }, "
            "{ name: :wait_frame_motion, frame: 0 }, { name: :loop, loop: true }]); "
            "$a.run_commands(:motion, :m); GC.start"));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(run("GC.start; Array.new(200) { |i| { i => [i.to_s] } }"));
        ASSERT_TRUE(script_frames(1));
    }
    EXPECT_EQ(query("$n >= 10"), "true");
    exercise();
}

TEST_F(Sprite_hostile_test, NotANumberAndInfinityInPlacesSizesAndRadii) {
    ASSERT_TRUE(run(
        "n = Float::NAN; i = Float::INFINITY; $a.set_position(n, i); $a.set_scale(n, -i); "
        "$a.set_rotation(i); $a.set_dest_size(i, n); $a.set_center_offset(n, n); $a.set_src_size(-i, n); "
        "$a.collision(:circle, radius: n, position: [i, n]); $b.collision(:rect, width: [i, -i], position: [n, 0]); "
        "$b.set_lines([n, i, 0, 0], [1] * 8); $b.set_rects([n, n, i, i], [1] * 4, [i, n, n, i]); "
        "$b.copy_rect(2, 3); scene_add(:text, text: 'x', name: :t).set_src_size(n, i)"));
    exercise();
    EXPECT_EQ(query("$a.copy_rect(Float::NAN, 0)"), "raised FloatDomainError: NaN");
    EXPECT_EQ(query("get_sprite(:t).get_text_draw_size"), "[0.0, 0.0]");
    EXPECT_EQ(query("$a.get_center_offset.map(&:nan?)"), "[true, true]");
}

TEST_F(Sprite_hostile_test, FrozenSpritesAndABlockingCallInAnEventAreReported) {
    ASSERT_TRUE(run("$a.freeze; $a.delete; $b.event(:on_step, proc { get_sprite(:b) { Fiber.yield } })"));
    exercise();
    EXPECT_EQ(pool->sprites.count(id_of("a")), 0u);
    EXPECT_NE(errors().find("FiberError"), std::string::npos) << errors();
}

}  // namespace
}  // namespace zlt::test
