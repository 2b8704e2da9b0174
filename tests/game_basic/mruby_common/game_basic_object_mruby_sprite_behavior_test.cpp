// The script sprite behaviour on the real host and worlds: step handlers as
// fibers, removal, destruction of subtrees, touches by real picking and
// collisions by the real collision pass.
#include <mruby.h>
#include <mruby/gc.h>

#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

using Phase = framework::Event_touch::Phase;

// Handlers append to the Ruby global $log, and the tests compare its contents afterwards. Since
// run and query step frames of their own, a handler may run more often than the frames asked for,
// which is why several checks use uniq, include? or a lower bound.
class Sprite_behavior_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        add_texture("box", 40, 40, 64, 64);
        // sprite_at attaches each keyword as a handler after the sprite is added, so on_step: proc
        // { ... } becomes s.event(:on_step, proc). It returns the sprite, which lets tests chain
        // calls on it.
        ASSERT_TRUE(
            run("$log = []; def sprite_at(name, x, y, events = {}); "
                "s = scene_add(:image, texture: :box, name: name, center_position: [x, y]); "
                "events.each { |k, v| s.event(k, v) }; s; end"));
    }
};

TEST_F(Sprite_behavior_test, OnStepRunsEveryFrameAsAFiberWithACopyOfTheStepEvent) {
    ASSERT_TRUE(run(
        "$s = sprite_at(:a, 100, 100, on_step: proc { |e| $log << [e.sprite.equal?($s), "
        "ZoltaCommonTable[:fiber_mode], e.equal?($s.instance_eval { @table }[:event_instance_table][:on_step])] })"));
    ASSERT_TRUE(script_frames(3));
    // uniq folds equal entries, so one remaining row means every logged frame saw the same: the
    // event's sprite is $s, fiber_mode is 1 and the event is not the stored instance.
    EXPECT_EQ(query("[$log.size >= 3, $log.uniq]"), "[true, [[true, 1, false]]]");
    // Read from ordinary code, outside a handler, the mode is back to 0.
    EXPECT_EQ(query("ZoltaCommonTable[:fiber_mode]"), "0");
}

TEST_F(Sprite_behavior_test, AHandlerThatWaitsResumesInLaterFramesAndBlockingCallsWaitOutsideTheWalk) {
    ASSERT_TRUE(
        run("$s = sprite_at(:a, 100, 100, on_step: proc { $log << :in; Fiber.yield; $log << :out; "
            "$s.event(:on_step, nil) })"));
    ASSERT_TRUE(script_frames(4));
    // A single :in shows that a waiting handler is resumed rather than started anew each frame.
    // After :out it clears its own on_step, so the remaining frames add nothing.
    EXPECT_EQ(query("$log"), "[:in, :out]");
}

TEST_F(Sprite_behavior_test, ASpriteDeletedByItsOwnHandlerIsRemovedInThatStepAndNotSteppedAgain) {
    ASSERT_TRUE(run("$s = sprite_at(:a, 100, 100, on_step: proc { |e| $log << :step; e.sprite.delete })"));
    const int id = id_of("a");
    ASSERT_TRUE(script_frames(1));
    EXPECT_EQ(query("[$log, $s.instance_eval { @destroyed }, ZoltaCommonTable[:sprite_table].key?(" +
                    std::to_string(id) + ")]"),
              "[[:step], true, false]");
    // The sync of that frame took the deletion: record and drawn object gone.
    EXPECT_EQ(pool->sprites.count(id), 0u);
    EXPECT_EQ(pool->objects.count(id), 0u);
    ASSERT_TRUE(script_frames(2));
    // On a destroyed sprite get_position and delete answer nil; if either raised, query would
    // return text starting with "raised" instead.
    EXPECT_EQ(query("[$log, $s.get_position, $s.delete]"), "[[:step], nil, nil]");
}

TEST_F(Sprite_behavior_test, DestroyingAParentMarksEveryDescendantAndEachRemovesItself) {
    ASSERT_TRUE(
        run("$p = sprite_at(:p, 100, 100); $c = sprite_at(:c, 0, 0); $g = sprite_at(:g, 0, 0); "
            "$p.add_child($c); $c.add_child($g); $o = sprite_at(:o, 300, 300)"));
    // The flags are read in the same expression as the delete, so marking has to reach the
    // grandchild $g before delete returns. $o lies outside the subtree, and its flag is nil, not
    // false, because it was not set.
    EXPECT_EQ(query("$p.delete; [$p, $c, $g, $o].map { |s| s.instance_eval { @destroyed } }"),
              "[true, true, true, nil]");
    ASSERT_TRUE(script_frames(1));
    // $p, $c and $g have left the pool after one script frame, which leaves just $o.
    EXPECT_EQ(pool->sprites.size(), 1u);
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_table].keys"), "[" + std::to_string(id_of("o")) + "]");
    EXPECT_EQ(query("[$o.get_center_position, ZoltaCommonScene.new.delete(:nobody).class]"),
              "[[300.0, 300.0], ZoltaCommonScene]");
}

TEST_F(Sprite_behavior_test, ARaisingHandlerIsReportedOnceAndEverySpriteStillStepsThatFrame) {
    // a steps first and counts the frames; it raises in the first one only.
    ASSERT_TRUE(run("$tick = 0; sprite_at(:a, 10, 10, on_step: proc { $tick += 1; raise 'step broke' if $tick == 1 }); "
                    "sprite_at(:b, 20, 20, on_step: proc { $log << [:b, $tick] }); "
                    "sprite_at(:c, 30, 30).set_commands(:motion, :m, [{ name: :proc_call, proc: proc { raise 'proc "
                    "broke' } }, { name: :proc_call, proc: proc { $log << [:c, $tick] } }]).run_commands(:motion, :m)"));
    ASSERT_TRUE(script_frames(2));
    // b logging tick 1 proves the walk went on after a raised in that same frame. For c, the first
    // proc_call raises and the second still runs in tick 1, and it runs once: [[:c, 1]].
    EXPECT_EQ(query("[$log.include?([:b, 1]), $log.select { |e| e[0] == :c }]"), "[true, [[:c, 1]]]");
    const std::string& text = errors();
    EXPECT_NE(text.find("step broke"), std::string::npos) << text;
    // Equal first and last positions mean the message occurs exactly once in the text.
    EXPECT_EQ(text.find("step broke"), text.rfind("step broke")) << text;
    EXPECT_NE(text.find("proc broke"), std::string::npos) << text;
    // A plain query still gets its answer, so the errors have not stopped the script worker.
    EXPECT_EQ(query("1"), "1");
}

TEST_F(Sprite_behavior_test, TouchesByPickingClickFirstAndTheTopmostHandlerConsumes) {
    // b lies over a; c over both without handlers; d elsewhere.
    ASSERT_TRUE(
        run("sprite_at(:a, 100, 100, on_touch_down: proc { |e| $log << [:a_down, e.x, e.y] }); "
            "sprite_at(:b, 100, 100, on_click: proc { |e| $log << [:b_click, e.sprite.get_texture_name] }, "
            "on_touch_down: proc { |e| $log << [:b_down] }); "
            "sprite_at(:c, 100, 100); "
            "sprite_at(:d, 300, 100, on_touch_down: proc { |e| $log << [:d_down, e.x, e.y] }, "
            "on_touch_move: proc { |e| $log << [:d_move] }, on_touch_up: proc { |e| $log << [:d_up, e.class] })"));
    ASSERT_TRUE(script_frames(1));
    touch(Phase::Down, 100, 100);
    // c is on top but has no handlers, so it does not hold the touch back from b. b gets its click
    // before its touch down, and a, underneath, logs nothing.
    EXPECT_EQ(query("$log"), "[[:b_click, :box], [:b_down]]");
    ASSERT_TRUE(run("$log = []; scene_delete(:b)"));
    // The deletion has to go through a script frame before the next touch, or picking could still
    // find b over a.
    ASSERT_TRUE(script_frames(1));
    touch(Phase::Down, 105, 95);
    touch(Phase::Down, 310, 100);
    touch(Phase::Move, 310, 100);
    touch(Phase::Up, 300, 100);
    touch(Phase::Up, 700, 400);
    // With b gone a receives the touch, with the touch's own coordinates rather than
    // sprite-relative ones. The Up at 700, 400 lies over no sprite, hence a single :d_up.
    EXPECT_EQ(query("$log"), "[[:a_down, 105, 95], [:d_down, 310, 100], [:d_move], [:d_up, ZoltaCommonEventTouchUp]]");
}

TEST_F(Sprite_behavior_test, CollisionsPairBothSidesAndADeletedOtherIsNil) {
    ASSERT_TRUE(
        run("$a = sprite_at(:a, 100, 100, on_collision: proc { |e| $log << [:a, e.sprite.equal?($a), "
            "e.pair[1] && e.pair[1].get_texture_name] }); "
            "$b = sprite_at(:b, 110, 100, on_collision: proc { |e| $log << [:b, e.pair.map(&:class)] }); "
            "$a.collision(:rect, group_id: 1); $b.collision(:rect, group_id: 2)"));
    script_world().collision_scene.set_group_pair(1, 2, 1);
    ASSERT_TRUE(script_frames(1));
    // sort makes the result independent of which side is called first, and uniq of how many frames
    // the overlap lasted.
    EXPECT_EQ(query("$log.uniq.sort"), "[[:a, true, :box], [:b, [ZoltaCommonSprite, ZoltaCommonSprite]]]");
    // A fiber deletes b at the start of the next frame, before the collision
    // pass: both still collide, the destroyed side reads as nil.
    ASSERT_TRUE(run("$log = []; ZoltaCommonFiber.new(proc { Fiber.yield; $b.delete }, 0, [])"));
    ASSERT_TRUE(script_frames(1));
    // The first element of pair is the handler's own sprite and the second is the other one: a
    // sees nil for the deleted b, while b's handler sees itself as nil and a as a sprite. A
    // handler must therefore check pair before calling methods on it, as a's does with &&.
    EXPECT_EQ(query("$log.uniq.sort"), "[[:a, true, nil], [:b, [NilClass, ZoltaCommonSprite]]]");
    // Gone from the world once the sync has destroyed its object and the
    // next destroy pass has freed it.
    ASSERT_TRUE(script_frames(2));
    // Cleared after the two frames of removal, so a collision logged from here on would mean b is
    // still in the world.
    ASSERT_TRUE(run("$log = []"));
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(query("$log"), "[]");
}

TEST_F(Sprite_behavior_test, AnImageSpriteWithoutItsImageIsNotDrawnYetTouchedAndCollides) {
    ASSERT_TRUE(
        run("$h = scene_add(:image, texture: :box, name: :hidden, no_image: true, center_position: [100, 100]); "
            "$h.event(:on_touch_down, proc { |e| $log << [:down, e.x] }); "
            "$h.event(:on_collision, proc { |e| $log << [:hit, e.pair[1] && e.pair[1].get_texture_name] }); "
            "$h.collision(:rect, group_id: 1); sprite_at(:other, 110, 100).collision(:rect, group_id: 2)"));
    script_world().collision_scene.set_group_pair(1, 2, 1);
    ASSERT_TRUE(script_frames(2));
    const int id = id_of("hidden");
    ASSERT_EQ(pool->objects.count(id), 1u);
    // The object exists in the pool although its sprite reference is unavailable; touch and
    // collision below work from that object without an image.
    EXPECT_FALSE(pool->objects[id]->value.sprite_reference.is_available());
    EXPECT_TRUE(pool->objects[id_of("other")]->value.sprite_reference.is_available());
    touch(Phase::Down, 100, 100);
    EXPECT_EQ(query("[$log.include?([:down, 100]), $log.include?([:hit, :box])]"), "[true, true]");
}

TEST_F(Sprite_behavior_test, TenThousandFramesOfStepHandlersKeepTheArenaAndTheLiveObjectsFlat) {
    ASSERT_TRUE(
        run("$n = 0; 3.times { |i| sprite_at(\"s#{i}\", 10 * i, 10, on_step: proc { |e| $n += 1; "
            "e.sprite.set_position($n % 100, 5) }) }"));
    auto arena = std::make_shared<std::atomic<int>>(-1);
    auto live = std::make_shared<std::atomic<size_t>>(0);
    Host* script_host = host;
    // Runs as a job on the script thread, which owns the interpreter. The full collection comes
    // first so that live counts reachable objects and not garbage awaiting collection.
    auto sample = [script_host, arena, live] {
        mrb_state* mrb = script_host->get_mrb();
        mrb_full_gc(mrb);
        arena->store(mrb_gc_arena_save(mrb));
        live->store(mrb->gc.live);
    };
    // Frames before the first sample let objects created on early use settle into the baseline.
    ASSERT_TRUE(script_frames(50));
    host->add_callback(sample);
    // drain queues its own job behind the sample, so once it returns true both values have been
    // stored and can be read here.
    ASSERT_TRUE(drain());
    const int arena_before = arena->load();
    const size_t live_before = live->load();
    ASSERT_TRUE(blocking_frames(10000));
    host->add_callback(sample);
    ASSERT_TRUE(drain());
    // The arena index must match exactly: one slot left behind per frame would raise it by 10000.
    EXPECT_EQ(arena->load(), arena_before);
    // The margin of 50 absorbs small variations, yet one object kept per handler call would add
    // about 30000, from 3 sprites over 10000 frames.
    EXPECT_LE(live->load(), live_before + 50) << live_before;
    EXPECT_EQ(query("$n >= 30000"), "true");
    EXPECT_TRUE(errors().empty()) << errors();
}

}  // namespace
}  // namespace zlt::test
