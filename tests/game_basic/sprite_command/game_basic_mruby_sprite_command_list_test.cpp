/*
 * Checks how a command list walks its entries and how it deals with the script code inside them.
 * start_list() builds a list from script text, frame() runs it, and the outcome is read from the
 * list's own fields, the sprite record, the steps, script globals and the collected error reports.
 * A command's return value steers the walk: 1 goes on to the next entry in the same frame, 0 keeps
 * the list where it is. The later tests turn to Procs: their fiber mode, exceptions, garbage
 * collection and value conversion.
 */
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"

#include <mruby/array.h>

#include "sprite_command_test_fixture.h"

namespace {

using zlt::test::Sprite_command_fixture;
using List = zlt::game_basic::Game_basic_mruby_sprite_command_list;
using Step_type = zlt::game_basic::Game_basic_mruby_sprite_command_step_type;
using Step = zlt::game_basic::Game_basic_mruby_sprite_command_step_base;

class Command_list_test : public Sprite_command_fixture {};

TEST_F(Command_list_test, TheTableHoldsTheTwentyFiveCommandsAndALaterRegistrationWins) {
    EXPECT_EQ(executor.functions.size(), 25u);
    for (const char* name : {"move", "rotation", "scale", "move_by", "rotation_by", "scale_by", "move_frame",
                             "rotation_frame", "scale_frame", "move_frame_by", "rotation_frame_by", "scale_frame_by",
                             "wait_motion", "wait_frame_motion", "move_dir", "rotation_dir", "scale_dir", "loop",
                             "proc_call", "copy_rect", "src_size", "dest_size", "offset", "wait_animation",
                             "wait_frame_animation"})
        EXPECT_NE(executor.find(mrb_intern_cstr(mrb, name)), nullptr) << name;

    // The second registration replaces the first, so the count stays 25. Its 0 holds the list at
    // this entry, which is why the proc_call behind it has not run even after two frames.
    executor.register_function(mrb, "move", [](List*, mrb_value) { return 0; });
    EXPECT_EQ(executor.functions.size(), 25u);
    start_list("[{ name: :move, x: 10, y: 0, v: 1 }, { name: :proc_call, proc: proc { $after = true } }]");
    frame();
    frame();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(mrb_nil_p(global("$after")));
}

// A move, a wait for it and a relative turn: the wait holds the list while the move
// runs, and the list ends after its last entry.
TEST_F(Command_list_test, MoveThenWaitMotionThenRotationByFrameByFrame) {
    List& list = start_list("[{ name: :move, x: 10, y: 0, v: 4 }, { name: :wait_motion },"
                            " { name: :rotation_by, r: 0.5, v: 1 }]");
    // Steps advance after the list has run. Frame 3 therefore stops the move at 10 instead of 8 +
    // 4 while the wait still holds at index 1; frame 4 finds the move gone, starts the turn and
    // reaches the end at index 3.
    const float expected_x[] = {4.0f, 8.0f, 10.0f, 10.0f};
    for (int f = 0; f < 4; ++f) {
        frame();
        SCOPED_TRACE(f + 1);
        EXPECT_FLOAT_EQ(info.get_script_left_top().x, expected_x[f]);
        EXPECT_EQ(list.index, f < 3 ? 1 : 3);
    }
    EXPECT_EQ(list.running, 0);
    // rotation_by started in frame 4 and its step reached 0.5 at once.
    EXPECT_FLOAT_EQ(info.rotation, 0.5f);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Command_list_test, AnIdleListDoesNothingUntilStartedAndAStartBeginsAtTheFirstEntry) {
    eval("$n = 0");
    List& list = start_list("[{ name: :proc_call, proc: proc { $n += 1 } }, { name: :wait_motion }]");
    // Withdraws the start that start_list() requested, leaving the list idle.
    list.start_requested = 0;
    frame();
    EXPECT_EQ(global_int("$n"), 0);
    EXPECT_EQ(list.running, 0);

    list.start_requested = 1;
    frame();
    EXPECT_EQ(global_int("$n"), 1);
    // Both entries have run, yet the list still counts as running: the end is only noticed by the
    // next frame.
    EXPECT_EQ(list.running, 1);
    EXPECT_EQ(list.start_requested, 0);
    frame();  // past the end, no loop: the list ends without running anything
    EXPECT_EQ(list.running, 0);
    EXPECT_EQ(global_int("$n"), 1);

    list.start_requested = 1;
    frame();
    EXPECT_EQ(global_int("$n"), 2);
}

TEST_F(Command_list_test, ALoopingListRunsEachEntryOncePerFrame) {
    eval("$a = 0; $b = 0");
    List& list = start_list("[{ name: :proc_call, proc: proc { $a += 1 } }, { name: :loop, loop: true },"
                            " { name: :proc_call, proc: proc { $b += 1 } }]");
    // Wrapping to the first entry must not begin a second pass in the same frame. No entry here
    // waits, so such a walk would never leave the frame.
    for (int f = 1; f <= 5; ++f) {
        frame();
        EXPECT_EQ(global_int("$a"), f);
        EXPECT_EQ(global_int("$b"), f);
    }
    EXPECT_EQ(list.loop, 1);
    EXPECT_EQ(list.running, 1);
}

TEST_F(Command_list_test, LoopFalseEndsTheListAtItsLastEntry) {
    eval("$n = 0");
    List& list = start_list("[{ name: :proc_call, proc: proc { $n += 1 } }, { name: :loop, loop: false }]");
    // Set by hand so that the loop: false entry has something to clear; if the flag stayed 1, $n
    // would reach 3.
    list.loop = 1;
    frame();
    frame();
    frame();
    EXPECT_EQ(list.loop, 0);
    EXPECT_EQ(list.running, 0);
    EXPECT_EQ(global_int("$n"), 1);
}

TEST_F(Command_list_test, UnknownAndMalformedEntriesAreSkippedInTheSameFrame) {
    eval("$n = 0");
    // An unknown name, a number, a hash without a name, a string where a symbol is needed, and
    // nil: all are passed over without a report, and the Proc behind them still runs in frame 1.
    List& list = start_list("[{ name: :no_such_command }, 42, { x: 1 }, { name: 'move' }, nil,"
                            " { name: :proc_call, proc: proc { $n += 1 } }]");
    frame();
    EXPECT_EQ(global_int("$n"), 1);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(reports.empty());
    frame();
    EXPECT_EQ(list.running, 0);
}

TEST_F(Command_list_test, CommandsThatAreNoArrayOrAnEmptyArrayRunNothing) {
    // This reference is used again after the second start_list(), so adding a list must not move
    // the earlier ones.
    List& empty = start_list("[]");
    List& number = start_list("5");
    frame();
    frame();
    EXPECT_EQ(empty.running, 1);  // an empty list stays running and does nothing
    EXPECT_EQ(number.running, 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Command_list_test, StartingAnotherListOfTheKindInsideAnEntryEndsTheFrame) {
    eval("$n = 0");
    List& list = start_list("[{ name: :proc_call, proc: proc { $n += 1 } },"
                            " { name: :proc_call, proc: proc { $n += 10 } }]");
    // What a start of another list does to this one (the behaviour's part).
    executor.register_function(mrb, "proc_call", [](List* l, mrb_value entry) {
        l->call_proc(l->get_value(entry, "proc"));
        l->running = 0;
        return 1;
    });
    frame();
    EXPECT_EQ(global_int("$n"), 1);
    // The entry counts as done, but clearing `running` stopped the walk before the second Proc,
    // which would have made $n 11. The flag has to be looked at again after each command.
    EXPECT_EQ(list.index, 1);
}

TEST_F(Command_list_test, EntriesPushedWhileTheListRunsAreSeen) {
    eval("$n = 0");
    List& list = start_list("[{ name: :wait_frame_motion, frame: 1 }]");
    frame();
    // The wait holds frame 1 at what is then the last entry; frame 2 passes it and meets the
    // pushed one. The length must therefore be read from the Array as the list runs, not
    // remembered from its start.
    mrb_ary_push(mrb, list.commands, eval("{ name: :proc_call, proc: proc { $n += 1 } }"));
    frame();
    EXPECT_EQ(global_int("$n"), 1);
}

TEST_F(Command_list_test, ProcArgumentsAreCalledWithTheSpriteInFiberModeTwoAndInReadingOrder) {
    eval("$order = []; $modes = []");
    // $p builds one Proc per argument, which logs its key and the fiber mode and returns 2.9 for
    // the frame and 4 for x and y.
    eval("$p = ->(key) { proc { |s| $order << key; $modes << ZoltaCommonTable[:fiber_mode];"
         " $got = s; key == :frame ? 2.9 : 4 } }");
    start_list("[{ name: :move_frame, x: $p.(:x), y: $p.(:y), frame: $p.(:frame) }]");
    frame();
    EXPECT_TRUE(mrb_test(eval("$order.inspect == '[:x, :y, :frame]'")));
    EXPECT_TRUE(mrb_test(eval("$modes == [2, 2, 2]")));
    EXPECT_TRUE(mrb_test(eval("$got.equal?($sprite)")));
    EXPECT_TRUE(mrb_test(eval("ZoltaCommonTable[:fiber_mode] == 0")));
    // frame 2.9 through the int conversion is 2: half way in the first run.
    EXPECT_FLOAT_EQ(info.get_script_left_top().x, 2.0f);
    frame();
    EXPECT_FLOAT_EQ(info.get_script_left_top().x, 4.0f);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Command_list_test, ProcCallRunsTheProcInFiberModeTwoAndIgnoresNilOrFalse) {
    eval("$modes = []");
    // Only the first entry has anything to call, so one mode is logged; nil, false and a missing
    // proc key pass silently.
    start_list("[{ name: :proc_call, proc: proc { |s| $modes << ZoltaCommonTable[:fiber_mode]; $got = s } },"
               " { name: :proc_call, proc: nil }, { name: :proc_call, proc: false }, { name: :proc_call }]");
    frame();
    EXPECT_TRUE(mrb_test(eval("$modes == [2]")));
    EXPECT_TRUE(mrb_test(eval("$got.equal?($sprite)")));
    EXPECT_TRUE(reports.empty());
}

TEST_F(Command_list_test, ARaisingProcIsReportedOnceAndTheCommandStillRuns) {
    // At v: 100 the 20 units are covered within the first frame, so the move's step is already
    // gone when the checks run.
    List& list = start_list("[{ name: :move, x: proc { raise 'broken x' }, y: 20, v: 100 }]");
    frame();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("broken x"), std::string::npos) << reports[0];
    // Reported and cleared: nothing stays pending for the next script call.
    EXPECT_EQ(mrb->exc, nullptr);
    // The failed value reads as 0; the move still ran in this frame.
    EXPECT_FLOAT_EQ(info.get_script_left_top().x, 0.0f);
    EXPECT_FLOAT_EQ(info.get_script_left_top().y, 20.0f);
    EXPECT_EQ(list.index, 1);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(mrb_test(eval("ZoltaCommonTable[:fiber_mode] == 0")));
}

// Blocking script calls run whole frames from inside the interpreter: a
// raising Proc must not unwind through the engine's frames nor reach the
// script that blocked; it is reported where it happened.
TEST_F(Command_list_test, ARaisingProcInAFrameRunFromAScriptCallLeavesTheListConsistent) {
    // mrb_define_method takes a plain function pointer, so the lambda cannot capture the test and
    // reaches it through this static. It is assigned separately from its declaration because a
    // static initialiser would run only once.
    static decltype(this) fixture;
    fixture = this;
    mrb_define_method(mrb, mrb->kernel_module, "run_frame",
                      [](mrb_state*, mrb_value self) {
                          fixture->frame();
                          return self;
                      },
                      MRB_ARGS_NONE());
    List& list = start_list("[{ name: :move, x: proc { raise 'inside' }, y: 4, v: 100 },"
                            " { name: :proc_call, proc: proc { $after = true } }]");
    // $returned is set only if run_frame comes back normally, and $rescued only if the exception
    // escapes into this script. Both entries run inside the nested frame, hence index 2 below.
    eval("begin; run_frame; $returned = true; rescue => e; $rescued = e.message; end");
    EXPECT_TRUE(mrb_test(global("$returned")));
    EXPECT_TRUE(mrb_nil_p(global("$rescued")));
    EXPECT_TRUE(mrb_test(global("$after")));
    EXPECT_TRUE(mrb_test(eval("ZoltaCommonTable[:fiber_mode] == 0")));
    EXPECT_EQ(list.index, 2);
    EXPECT_FLOAT_EQ(info.get_script_left_top().y, 4.0f);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("inside"), std::string::npos) << reports[0];
}

// A Proc runs in fiber mode 2 and the mode before it comes back: a list run
// inside an event fiber (mode 1) leaves mode 1.
TEST_F(Command_list_test, TheFiberModeBeforeAProcIsRestored) {
    eval("$modes = []");
    start_list("[{ name: :proc_call, proc: proc { $modes << ZoltaCommonTable[:fiber_mode] } }]");
    host->set_fiber_mode(1);
    frame();
    EXPECT_TRUE(mrb_test(eval("$modes == [2] && ZoltaCommonTable[:fiber_mode] == 1")));
}

// Only the list and its engine-rooted holder keep the Array: the collector
// runs between and inside the frames and the list goes on.
TEST_F(Command_list_test, TheArrayLivesOnlyThroughTheHolderAcrossCollections) {
    eval("$n = 0");
    List& list = start_list("[{ name: :proc_call, proc: proc { GC.start; $n += 1 } },"
                            " { name: :wait_frame_motion, frame: 0 }, { name: :loop, loop: true }]");
    for (int f = 0; f < 20; ++f) {
        // The new arrays and strings can take over freed slots, so a command Array collected too
        // early would be overwritten instead of seeming intact.
        eval("GC.start; Array.new(100) { |i| [i.to_s] * 3 }");
        frame();
    }
    EXPECT_EQ(global_int("$n"), 20);
    EXPECT_TRUE(mrb_array_p(list.commands));
    EXPECT_EQ(RARRAY_LEN(list.commands), 3);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Command_list_test, ConversionsFollowTheInterpreterValues) {
    List& list = start_list("[]");
    struct Case {
        const char* text;
        int as_int;
        float as_float;
    };
    // Ints are cut toward zero and clamped: -2.75 gives -2, and 2 ** 40 gives the largest int
    // while the float keeps 1099511627776. A string counts by its leading number, and a Proc is
    // called and its result converted, so 7.9 gives 7. The smallest int is spelled as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"3", 3, 3.0f},
        {"-2.75", -2, -2.75f},
        {"'12abc'", 12, 12.0f},
        {"nil", 0, 0.0f},
        {"2 ** 40", 2147483647, 1099511627776.0f},
        {"-(2 ** 40)", -2147483647 - 1, -1099511627776.0f},
        {"proc { |s| 7.9 }", 7, 7.9f},
        {"proc { |s| '5' }", 5, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The global keeps the value reachable: the collector does not look at C++ locals, and a
        // Proc value runs script code during the conversion.
        mrb_value value = eval(std::string("$v = ") + c.text);
        EXPECT_EQ(list.mrb_value_to_int(mrb, value), c.as_int);
        EXPECT_FLOAT_EQ(list.mrb_value_to_float(mrb, value), c.as_float);
    }
    EXPECT_TRUE(reports.empty());
    // No to_i or to_f: each conversion is reported once and reads as 0.
    mrb_value broken = eval("$v = Object.new");
    EXPECT_EQ(list.mrb_value_to_int(mrb, broken), 0);
    EXPECT_FLOAT_EQ(list.mrb_value_to_float(mrb, broken), 0.0f);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(mrb->exc, nullptr);
}

TEST_F(Command_list_test, WithoutAUsableCommonTableProcsStillRun) {
    // The frozen case has to come first, because the other one drops the state's table pointer and
    // nothing puts it back. Writing to a frozen hash raises, and that exception must be neither
    // reported nor left pending.
    for (const bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen table" : "no table");
        if (frozen)
            eval("ZoltaCommonTable.freeze");
        else
            state->common_table = nullptr;
        eval("$ran = false");
        start_list("[{ name: :proc_call, proc: proc { $ran = true } }]");
        frame();
        EXPECT_TRUE(mrb_test(global("$ran")));
        EXPECT_EQ(mrb->exc, nullptr);
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(Command_list_test, SetStepReplacesTheStepOfItsTypeAndIgnoresNull) {
    struct Marked : Step {
        explicit Marked(Step_type::Enum type) : type(type) {}
        Step_type::Enum get_type() const override { return type; }
        Step_type::Enum type;
    };
    List& list = start_list("[]");
    boost::shared_ptr<Step> first(new Marked(Step_type::move));
    boost::shared_ptr<Step> second(new Marked(Step_type::move));
    list.set_step(first);
    list.set_step(boost::shared_ptr<Step>(new Marked(Step_type::scale)));
    list.set_step(second);
    list.set_step(boost::shared_ptr<Step>());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[Step_type::move], second);
    // Only the local pointer is left, so the replaced step was really let go.
    EXPECT_EQ(first.use_count(), 1);
}

}  // namespace
