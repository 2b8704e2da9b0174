// Scripts that write what the engine must not trust: instance variables of
// sprite objects, the shared tables, odd values and odd numbers. Each ends
// in frames with touches and collisions: nil or a clear script error, no
// crash, no hang, nothing but the script's own sprite touched.
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

using Phase = framework::Event_touch::Phase;

// Two 32 px sprites stand 10 px apart, $a over x 84 to 116 and $b over 94 to 126, so they overlap
// and a touch at 105 lies on both. Tests damage the script side first and then call exercise(),
// which sends steps, touches and collisions through whatever is left.
class Sprite_hostile_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        add_texture("box", 32, 32);
        // The counters live in a Hash with a default of 0, so a key that was never counted reads
        // as 0 and $steps.clear restarts the count. Both sprites are held by globals as well as by
        // the engine's tables.
        ASSERT_TRUE(
            run("$steps = Hash.new(0); def make(name, x); s = scene_add(:image, texture: :box, name: name, "
                "center_position: [x, 100]); s.event(:on_step, proc { $steps[name] += 1 }); "
                "s.event(:on_touch_down, proc { $steps[:touched] += 1 }); s.collision(:rect, group_id: 1); s; end; "
                "$a = make(:a, 100); $b = make(:b, 110)"));
        // Both sprites are in group 1, so the group has to be paired with itself for their overlap
        // to be tested at all.
        script_world().collision_scene.set_group_pair(1, 1, 1);
    }

    // Frames with a touch on both sprites; the script thread is still answering afterwards.
    void exercise() {
        // Frames run before the touch so that what the test just did has taken hold, and again
        // after it so that the touch events are delivered.
        ASSERT_TRUE(script_frames(2));
        touch(Phase::Down, 105, 100);
        touch(Phase::Up, 105, 100);
        ASSERT_TRUE(script_frames(2));
        // A script thread that hung or died could not answer this, so it catches a stall that the
        // frame checks might pass over.
        ASSERT_EQ(query("1 + 1"), "2");
    }
};

// The rotation that was set comes back through the getter although @sprite_info is now a plain
// Integer, so neither method goes through that variable.
TEST_F(Sprite_hostile_test, AForgedSpriteInfoIsNeverRead) {
    EXPECT_EQ(query("$a.instance_eval { @sprite_info = 5 }; $a.set_rotation(2).get_rotation"), "2.0");
    exercise();
}

// The frames after the delete let the removal finish before @destroyed is cleared. The answers
// must therefore come from the missing record and not from the flag, which the script can write.
TEST_F(Sprite_hostile_test, ClearingDestroyedAfterTheRemovalBringsNothingBack) {
    ASSERT_TRUE(run("$a.delete"));
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(query("$a.instance_eval { @destroyed = nil }; [$a.get_position, $a.set_rotation(1), $a.delete, "
                    "$a.get_children, $a.collision(:rect, {}), $a.set_text('x')]"),
              "[nil, nil, nil, nil, nil, nil]");
    exercise();
}

// An object whose @id disagrees with its own record gets nil for every call, instead of being led
// to the sprite with that id. $b keeps its rotation of 0.0 and is not marked as destroyed.
TEST_F(Sprite_hostile_test, AnotherSpritesIdReachesNeitherSprite) {
    const int b = id_of("b");
    EXPECT_EQ(
        query("$a.instance_eval { @id = " + std::to_string(b) + " }; [$a.set_rotation(1), $a.delete, $b.get_rotation]"),
        "[nil, nil, 0.0]");
    EXPECT_EQ(info(b).destroyed, 0);
    // Removed through its own record: b stays.
    ASSERT_TRUE(run("$b.instance_eval { @id = 999 }; $c = make(:c, 300); $c.instance_eval { @id = " +
                    std::to_string(b) + " }; scene_delete(:c)"));
    // The deletion by name needs frames to be carried out. It has to follow the record of c,
    // although the object of c now claims the id of b and $b claims 999.
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(pool->sprites.count(b), 1u);
    // The test for a nonzero id keeps the count from passing just because the name was not found.
    EXPECT_EQ(id_of("c") != 0 && pool->sprites.count(id_of("c")) == 0, true);
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_table].key?(" + std::to_string(b) + ")"), "true");
    exercise();
}

// The key that finds a sprite object's record is out of a script's reach; a
// copy carries it but is no sprite, and a removed sprite's object finds
// nothing once its slot serves the next sprite, whatever else is forged.
TEST_F(Sprite_hostile_test, TheRecordKeyIsOutOfReachAndACopyOrAStaleOneFindsNothing) {
    // A listed instance variable always starts with @, and asking for the key by its bare name
    // raises NameError, so reflection can neither list nor read it.
    EXPECT_EQ(query("[$a.instance_variables.all? { |v| v.to_s.start_with?('@') }, "
                    "(begin; $a.instance_variable_get(:zolta_sprite_key); rescue NameError; :name_error; end)]"),
              "[true, :name_error]");
    // Neither dup nor clone yields a working sprite, and setting or deleting through the copies
    // leaves the rotation of $a at 0.0.
    EXPECT_EQ(query("d = $a.dup; c = $a.clone; [d.get_rotation, c.set_rotation(3), d.delete, $a.get_rotation]"),
              "[nil, nil, nil, 0.0]");
    // $c is removed completely before $d is made, so that $d can take over what $c left free. $c
    // then claims the id of $d and must still reach nothing.
    ASSERT_TRUE(run("$c = make(:c, 300); $c.delete"));
    ASSERT_TRUE(script_frames(2));
    ASSERT_TRUE(run("$d = make(:d, 310)"));
    EXPECT_EQ(query("$c.instance_variable_set(:@destroyed, nil); $c.instance_variable_set(:@id, " +
                    std::to_string(id_of("d")) + "); [$c.get_rotation, $c.set_rotation(1), $d.get_rotation]"),
              "[nil, nil, 0.0]");
    exercise();
}

// An object made with new was never added to a scene and so has no record. Giving it the id 1 does
// not connect it to one, and a real sprite refuses it as a child with nil.
TEST_F(Sprite_hostile_test, ASpriteObjectOfTheScriptsOwnIsNoSprite) {
    EXPECT_EQ(query("x = ZoltaCommonSprite.new; r = [x.get_position, x.set_position(1, 1), x.delete, $a.add_child(x)]; "
                    "x.instance_eval { @id = 1 }; r << x.set_rotation(1)"),
              "[nil, nil, nil, nil, nil]");
    exercise();
}

// The tables are damaged in three stages: emptied, replaced by an Integer, then replaced by a
// frozen Hash. Frames run after each stage, because the engine has to keep stepping and removing
// sprites without relying on the script's copy.
TEST_F(Sprite_hostile_test, TheSharedTablesClearedReplacedOrFrozen) {
    ASSERT_TRUE(run("ZoltaCommonTable[:sprite_table].clear; GC.start"));
    exercise();
    EXPECT_EQ(query("$steps[:a] > 0 && $steps[:b] > 0"), "true");
    // Whatever looks a sprite up through the table now answers nil, even set_data on an object
    // that still exists. That call also logs a message, which the next check looks for.
    EXPECT_EQ(query("[scene_event(:a, :on_step) { }, get_sprite(:a), $a.set_data(:k, 1)]"), "[nil, nil, nil]");
    EXPECT_NE(errors().find("sprite set_data, cannot find"), std::string::npos) << errors();
    ASSERT_TRUE(
        run("ZoltaCommonTable[:sprite_table] = 5; ZoltaCommonTable[:sprite_template_table] = 5; "
            "$c = make(:c, 200); $a.delete"));
    exercise();
    // A sprite made while the table was an Integer still works. Only the request for a template
    // fails, with nil and no exception.
    EXPECT_EQ(query("[$c.get_position.class, scene_add(:image, texture: :box, template: :t)]"), "[Array, nil]");
    ASSERT_TRUE(run("ZoltaCommonTable[:sprite_table] = {}.freeze; $d = make(:d, 300); $d.delete"));
    exercise();
    // The delete took effect although the frozen table could not be changed.
    EXPECT_EQ(pool->sprites.count(id_of("d")), 0u);
}

// Each entry of $a's own table becomes an Integer, and $b's event table gets a default block that
// raises. A lookup that ran the default block would leave its text in the error log.
TEST_F(Sprite_hostile_test, WrongKindsInThePerSpriteTable) {
    ASSERT_TRUE(
        run("$steps.clear; t = $a.instance_eval { @table }; t[:event] = 5; t[:commands] = 5; t[:variable] = 5; "
            "t[:event_instance_table] = 5; $b.instance_eval { @table }[:event] = Hash.new { raise 'default' }; "
            "$b.instance_eval { @table }[:event_instance_table][:on_collision].instance_eval { @pair = 5 }"));
    exercise();
    // The counters were cleared in the same script that broke the table, so 0 shows that the step
    // handler of $a was not called in the frames since.
    EXPECT_EQ(query("[$a.event(:on_step) { }, $a.run_commands(:motion, :m), $a.get_data(:k), $steps[:a]]"),
              "[nil, nil, nil, 0]");
    EXPECT_EQ(errors().find("default"), std::string::npos) << errors();
}

// The command Array is a literal that no script variable keeps, so only the running list can
// protect it from the collector. Its proc also starts a collection itself, while the list is being
// carried out.
TEST_F(Sprite_hostile_test, ASetCommandsArrayHeldByNothingButTheListSurvivesCollections) {
    ASSERT_TRUE(
        run("$n = 0; $a.set_commands(:motion, :m, [{ name: :proc_call, proc: proc { $n += 1; GC.start } }, "
            "{ name: :wait_frame_motion, frame: 0 }, { name: :loop, loop: true }]); "
            "$a.run_commands(:motion, :m); GC.start"));
    // Each round collects and then allocates many small objects, so memory wrongly freed would
    // soon be overwritten and the failure would show. With a wait of 0 frames and the loop on, the
    // proc must have run at least 10 times in the end.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(run("GC.start; Array.new(200) { |i| { i => [i.to_s] } }"));
        ASSERT_TRUE(script_frames(1));
    }
    EXPECT_EQ(query("$n >= 10"), "true");
    exercise();
}

TEST_F(Sprite_hostile_test, NotANumberAndInfinityInPlacesSizesAndRadii) {
    // None of these setters may raise for a value that is not finite, since the whole chain has to
    // finish for run() to succeed. The frames after it then take the same values through drawing,
    // touch and collision.
    ASSERT_TRUE(run(
        "n = Float::NAN; i = Float::INFINITY; $a.set_position(n, i); $a.set_scale(n, -i); "
        "$a.set_rotation(i); $a.set_dest_size(i, n); $a.set_center_offset(n, n); $a.set_src_size(-i, n); "
        "$a.collision(:circle, radius: n, position: [i, n]); $b.collision(:rect, width: [i, -i], position: [n, 0]); "
        "$b.set_lines([n, i, 0, 0], [1] * 8); $b.set_rects([n, n, i, i], [1] * 4, [i, n, n, i]); "
        "$b.copy_rect(2, 3); scene_add(:text, text: 'x', name: :t).set_src_size(n, i)"));
    exercise();
    // Here the script does get an error, because the cell number is turned into an integer and NaN
    // has none.
    EXPECT_EQ(query("$a.copy_rect(Float::NAN, 0)"), "raised FloatDomainError: NaN");
    EXPECT_EQ(query("get_sprite(:t).get_text_draw_size"), "[0.0, 0.0]");
    // NaN is stored and handed back as it came, not replaced by a default.
    EXPECT_EQ(query("$a.get_center_offset.map(&:nan?)"), "[true, true]");
}

// Freezing the object does not stop its removal. The Fiber.yield inside the block of get_sprite
// ends as a FiberError in the log, and the frames carry on.
TEST_F(Sprite_hostile_test, FrozenSpritesAndABlockingCallInAnEventAreReported) {
    ASSERT_TRUE(run("$a.freeze; $a.delete; $b.event(:on_step, proc { get_sprite(:b) { Fiber.yield } })"));
    exercise();
    EXPECT_EQ(pool->sprites.count(id_of("a")), 0u);
    EXPECT_NE(errors().find("FiberError"), std::string::npos) << errors();
}

// ---- the same through reflection, as any downloaded script may ----

TEST_F(Sprite_hostile_test, ForgesThroughInstanceVariableSetReachNoOtherSprite) {
    // The real ids are kept in globals because the rows build on each other. The second row leaves
    // @id as nil, the third puts $ida back, and the 2.0 it sets is what the fifth row reads.
    ASSERT_TRUE(run("$ida = " + std::to_string(id_of("a")) + "; $idb = " + std::to_string(id_of("b"))));
    struct Row {
        const char* forge;
        const char* answer;
    };
    // Each forges $a (or a removed sprite) and asks again; $b must stay as it was.
    const Row rows[] = {
        {"$a.instance_variable_set(:@id, $idb); [$a.set_rotation(1), $a.delete, $a.get_position]", "[nil, nil, nil]"},
        {"[2**40, -1, 0, 1.0, '1', nil].map { |v| $a.instance_variable_set(:@id, v); $a.get_rotation }",
         "[nil, nil, nil, nil, nil, nil]"},
        {"$a.instance_variable_set(:@id, $ida); $a.instance_variable_set(:@sprite_info, {id: $idb, position: [9, 9]}); "
         "$a.set_rotation(2).get_rotation",
         "2.0"},
        {"$a.instance_variable_set(:@table, $b.instance_variable_get(:@table)); $a.set_data(:k, 1); "
         "[$a.get_data(:k), $b.get_data(:k)]",
         "[1, nil]"},
        {"$a.instance_variable_set(:@scene, $b); $a.instance_variable_set(:@name, :b); [$a.get_rotation, "
         "get_sprite(:b).equal?($b)]",
         "[2.0, true]"},
        {"$c = make(:c, 300); $c.delete; GC.start; true", "true"},
    };
    // The forging script is also the failure message, which tells the rows apart.
    for (const Row& row : rows) EXPECT_EQ(query(row.forge), row.answer) << row.forge;
    // $c was deleted in the last row, and its removal has to be complete before @destroyed is
    // cleared below.
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(query("$c.instance_variable_set(:@destroyed, nil); [$c.get_position, $c.set_rotation(1), $c.delete, "
                    "$c.collision(:rect, {}), $c.get_children]"),
              "[nil, nil, nil, nil, nil]");
    // $b is untouched: its left-top corner is still the centre (110, 100) less the offset of 16,
    // and the data stored through $a while it held $b's table did not arrive here.
    EXPECT_EQ(query("[$b.get_rotation, $b.get_data(:k), $b.get_position]"), "[0.0, nil, [94.0, 84.0]]");
    EXPECT_EQ(info(id_of("b")).destroyed, 0);
    exercise();
    EXPECT_EQ(query("$steps[:b] > 0"), "true");
}

TEST_F(Sprite_hostile_test, SendOfTheEnginesInnerMethodsIsAnErrorOrNothing) {
    // The raw blocking wait, past the library's wrapper, inside the sprite
    // step; the scheduler's own methods called from inside an event; the
    // call-backs of fibers still running answered early; initialize again.
    ASSERT_TRUE(
        run("$forged = []; $a.event(:on_step, proc { send(:__zolta_blocking_wait_time, 5) }); "
            "$b.event(:on_step, proc { [proc { ZoltaCommonFiber.send(:step) }, "
            "proc { ZoltaCommonFiber.send(:new, 5, 1, []) }, proc { ZoltaCommonFiber.send(:resume_entry, 5) }, "
            "proc { ZoltaCommonFiber.send(:yield_before_blocking) }].each { |p| begin; p.call; "
            "rescue Exception => e; $forged << e.class; end } }); "
            "game.on_init { $inits = ($inits || 0) + 1; Fiber.yield while true }; game.on_init { Fiber.yield while true }"));
    ASSERT_TRUE(script_frames(3));
    // Answers the callback ids from 1 to 300 without knowing which are waiting, so those of the
    // parked fibers are hit as well as many that do not exist.
    ASSERT_TRUE(run("(1..300).each { |i| ZoltaCommon.send(:call_callback, i) }; $a.send(:initialize)"));
    exercise();
    EXPECT_NE(errors().find("a blocking call cannot wait for frames inside the sprite step.(zolta)"),
              std::string::npos)
        << errors();
    // With uniq, one class remains only if every call failed the same way. An empty list would
    // print as [], so this also proves that the handler ran.
    EXPECT_EQ(query("$forged.uniq"), "[NoMethodError]");
    // The second block's end, answered early, starts the first one, which
    // runs on: the count is never pushed below what runs.
    EXPECT_EQ(query("$inits"), "1");
    EXPECT_EQ(State::of(host)->on_init_count, 1);
    // Running initialize again did not detach $a from its record: the place is still 100 - 16 = 84
    // on both axes.
    EXPECT_EQ(query("[$a.get_position, $b.get_position]"), "[[84.0, 84.0], [94.0, 84.0]]");
}

TEST_F(Sprite_hostile_test, RemovedEngineConstantsStopNoFrame) {
    // The engine's classes and table first: it keeps its own.
    ASSERT_TRUE(run("$engine = %i(ZoltaCommonTable ZoltaCommonObject ZoltaCommon ZoltaCommonLoader ZoltaCommonScene "
                    "ZoltaCommonSprite ZoltaCommonSpriteTemplate ZoltaCommonCommands ZoltaCommonVariable "
                    "ZoltaCommonGame ZoltaCommonConfig ZoltaCommonHttp ZoltaCommonLogin ZoltaCommonLogger "
                    "ZoltaCommonFiber ZoltaCommonTestFunctions); "
                    "$engine.each { |c| Object.send(:remove_const, c) }; GC.start"));
    exercise();
    // Makes sure that the constants are really gone, or the checks that follow would prove
    // nothing.
    EXPECT_EQ(query("$engine.select { |c| Object.const_defined?(c) }"), "[]");
    // A class keeps its own name after its constant is removed, so the name still prints. New
    // sprites can be made because the engine holds the class itself.
    EXPECT_EQ(query("[$a.class, $a.set_rotation(1).get_rotation, scene_add(:image, texture: :box, name: :late).class]"),
              "[ZoltaCommonSprite, 1.0, ZoltaCommonSprite]");
    // add_child looks the class up by its constant when called, so here the script gets a
    // NameError.
    EXPECT_EQ(query("$a.add_child($b)"), "raised NameError: uninitialized constant ZoltaCommonSprite");
    // The counters start again after the collection, so the counts checked below come only from
    // frames run without the constants.
    ASSERT_TRUE(run("GC.start; $steps.clear"));
    exercise();
    EXPECT_EQ(pool->sprites.count(id_of("late")), 1u);
    EXPECT_EQ(query("[$steps[:a] > 0, $steps[:b] > 0, $steps[:touched] > 0]"), "[true, true, true]");
    // Then the library's event classes, some put back as something else:
    // no sprite is half made, touches are errors, steps go on.
    ASSERT_TRUE(
        run("Object.constants.select { |c| c.to_s.start_with?('ZoltaCommonEvent') }.each { |c| "
            "Object.send(:remove_const, c) }; ZoltaCommonEventStep = 5; ZoltaCommonEventTouchUp = Class.new; GC.start"));
    // The step event class is now the Integer 5, so making a sprite fails with a TypeError. The id
    // of 0 checked next shows that no sprite is left under that name.
    EXPECT_EQ(query("scene_add(:image, texture: :box, name: :later)"),
              "raised TypeError: wrong argument type Integer (expected Class)");
    EXPECT_EQ(id_of("later"), 0);
    ASSERT_TRUE(run("$steps.clear"));
    exercise();
    EXPECT_NE(errors().find("uninitialized constant ZoltaCommonEventTouchDown"), std::string::npos) << errors();
    // Sprites made earlier keep their event objects and go on stepping, while their touches fail
    // on the missing class.
    EXPECT_EQ(query("[$steps[:a] > 0, $steps[:b] > 0]"), "[true, true]");
}

TEST_F(Sprite_hostile_test, InstanceVariableWalksOverEngineObjectsReadAndClearAll) {
    // Collects what a script can reach from the roots with a work list. Objects are marked by
    // __id__, so cycles end, and it follows Hash keys and values, Array items, instance variables
    // and the class variables of modules.
    const std::string walk =
        "def zlt_walk(roots)\n"
        "  seen = {}; todo = roots.dup; found = []\n"
        "  until todo.empty?\n"
        "    o = todo.pop\n"
        "    next if seen[o.__id__]\n"
        "    seen[o.__id__] = true\n"
        "    found << o\n"
        "    todo.concat(o.keys + o.values) if o.is_a?(Hash)\n"
        "    todo.concat(o) if o.is_a?(Array)\n"
        "    todo.concat(o.instance_variables.map { |v| o.instance_variable_get(v) })\n"
        "    todo.concat(o.class_variables.map { |v| o.class_variable_get(v) }) if o.is_a?(Module)\n"
        "  end\n"
        "  found\n"
        "end\n"
        "$roots = [game, ZoltaCommonTable, ZoltaCommonFiber, ZoltaCommon, ZoltaCommonSprite, $a, $b] + "
        "Object.constants.select { |c| c.to_s.start_with?('ZoltaCommon') }.map { |c| Object.const_get(c) }\n";
    ASSERT_TRUE(run(walk));
    // Guards against a walk that finds next to nothing and would make the two sweeps below pass
    // without testing anything.
    EXPECT_EQ(query("zlt_walk($roots).size > 20"), "true");
    exercise();
    // Every instance variable of every object found set to nil, then to a
    // stranger.
    ASSERT_TRUE(run("$all = zlt_walk($roots); $all.each { |o| o.instance_variables.each { |v| "
                    "o.instance_variable_set(v, nil) } unless o.frozen? }; GC.start"));
    exercise();
    // The list from the first sweep is used again, since a new walk could no longer reach objects
    // whose references were set to nil.
    ASSERT_TRUE(run("$all.each { |o| o.instance_variables.each { |v| o.instance_variable_set(v, Object.new) } "
                    "unless o.frozen? }; GC.start"));
    exercise();
    // The old sprites no longer match their records and answer nil, but the engine can still make
    // a new one.
    EXPECT_EQ(query("[$a.get_rotation, $b.get_rotation, scene_add(:image, texture: :box, name: :late).class]"),
              "[nil, nil, ZoltaCommonSprite]");
}

}  // namespace
}  // namespace zlt::test
