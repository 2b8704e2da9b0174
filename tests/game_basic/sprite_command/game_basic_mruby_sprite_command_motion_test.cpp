/*
 * Runs motion commands, written as Ruby arrays, against one sprite record and reads the record
 * back after each script frame. start_list hands an array to a new list. Each frame() runs the
 * lists first, which put motion steps into `steps`, and then the steps, so a motion already shows
 * in the frame that starts it. A finished step leaves the map, which is how the tests see that a
 * motion has ended. Lists, steps and record live as long as one test, so tests that loop over
 * cases reset them by hand.
 */
#include <string>
#include <vector>

#include "sprite_command_test_fixture.h"
#include "system/logger.h"
#include "support/test_support.h"

namespace {

using zlt::math::Vector3;
using zlt::test::Sprite_command_fixture;

class Motion_command_test : public Sprite_command_fixture {};

struct What {
    enum Enum { left_x, left_y, rotation, scale_x };
};

// One command and its expected course. A move at 4 over 10 reads 4, 8, 10 and has frames_alive 2:
// the step is still there after frames 1 and 2 and gone after frame 3, the one that reaches the
// target. For an endless command frames_alive equals the number of values.
struct Trace_case {
    const char* label;
    std::string commands;
    What::Enum what;
    std::vector<float> values;  // after each frame
    int frames_alive;           // frames after which the step is still in the map
};

// Positions are read as the script's left-top corner, not as info.position, whose y runs the other
// way and which includes the pivot offset.
float read(zlt::game_basic::Game_basic_object_sprite_info& info, What::Enum what) {
    switch (what) {
        case What::left_x: return info.get_script_left_top().x;
        case What::left_y: return info.get_script_left_top().y;
        case What::rotation: return info.rotation;
        case What::scale_x: return info.scale.x;
    }
    return 0.0f;
}

TEST_F(Motion_command_test, StepsAdvanceFrameByFrameAndEndOnTheTarget) {
    // Speeds cut the last stride short: rotation at 0.3 goes 0.9, then 1.0, not 1.2. On the
    // diagonal the speed counts along the path: (6, 8) is 10 long, so v 5 takes two frames and y
    // gains 4 in each. Frame counts lose their fraction and are then raised to at least 1, so 2.9
    // gives two frames and 0.5 gives one. The -1e20 case lies beyond every integer type, where a
    // plain C++ conversion would be undefined.
    const Trace_case cases[] = {
        {"move at 4 over 10", "[{ name: :move, x: 10, y: 0, v: 4 }]", What::left_x, {4, 8, 10}, 2},
        {"move along a diagonal", "[{ name: :move, x: 6, y: 8, v: 5 }]", What::left_y, {4, 8}, 1},
        {"rotation at 0.3 to 1.0", "[{ name: :rotation, r: 1.0, v: 0.3 }]", What::rotation, {0.3f, 0.6f, 0.9f, 1.0f}, 3},
        {"rotation backwards", "[{ name: :rotation, r: -0.5, v: 0.2 }]", What::rotation, {-0.2f, -0.4f, -0.5f}, 2},
        {"scale at 0.5 to 2", "[{ name: :scale, x: 2, y: 1, v: 0.5 }]", What::scale_x, {1.5f, 2.0f}, 1},
        {"move_frame 4", "[{ name: :move_frame, x: 8, y: 0, frame: 4 }]", What::left_x, {2, 4, 6, 8}, 3},
        {"move_frame 1 jumps", "[{ name: :move_frame, x: 8, y: 0, frame: 1 }]", What::left_x, {8}, 0},
        {"move_frame 0 runs as 1", "[{ name: :move_frame, x: 8, y: 0, frame: 0 }]", What::left_x, {8}, 0},
        {"move_frame -3 runs as 1", "[{ name: :move_frame, x: 8, y: 0, frame: -3 }]", What::left_x, {8}, 0},
        {"rotation_frame 2", "[{ name: :rotation_frame, r: 1.0, frame: 2 }]", What::rotation, {0.5f, 1.0f}, 1},
        {"rotation_frame 2.9 truncated", "[{ name: :rotation_frame, r: 1.0, frame: 2.9 }]", What::rotation,
         {0.5f, 1.0f}, 1},
        {"rotation_frame 0.5 runs as 1", "[{ name: :rotation_frame, r: 1.0, frame: 0.5 }]", What::rotation, {1.0f}, 0},
        {"rotation_frame -1e20 runs as 1", "[{ name: :rotation_frame, r: 1.0, frame: -1e20 }]", What::rotation,
         {1.0f}, 0},
        {"scale_frame 2", "[{ name: :scale_frame, x: 3, y: 3, frame: 2 }]", What::scale_x, {2, 3}, 1},
        {"scale_frame 0 runs as 1", "[{ name: :scale_frame, x: 3, y: 3, frame: 0 }]", What::scale_x, {3}, 0},
        {"move_dir", "[{ name: :move_dir, x: 1, y: 0 }]", What::left_x, {1, 2, 3, 4, 5}, 5},
        {"rotation_dir", "[{ name: :rotation_dir, r: 0.25 }]", What::rotation, {0.25f, 0.5f, 0.75f}, 3},
        {"scale_dir", "[{ name: :scale_dir, x: 0.5, y: 0 }]", What::scale_x, {1.5f, 2.0f, 2.5f}, 3},
    };
    for (const Trace_case& c : cases) {
        SCOPED_TRACE(c.label);
        // A list or endless step left from the previous case would go on changing the shared
        // record.
        lists.clear();
        steps.clear();
        info.set_left_top(Vector3(0, 0, 0));
        info.set_rotation(0.0f);
        info.set_scale(Vector3(1, 1, 1));
        start_list(c.commands);
        for (size_t f = 0; f < c.values.size(); ++f) {
            // Cleared before every frame, so the check below proves that this very frame marked
            // the record, the last one included.
            info.dirty = 0;
            frame();
            EXPECT_FLOAT_EQ(read(info, c.what), c.values[f]) << "frame " << f + 1;
            EXPECT_EQ(steps.size(), static_cast<int>(f) < c.frames_alive ? 1u : 0u) << "frame " << f + 1;
            EXPECT_EQ(info.dirty, 1) << "frame " << f + 1;
        }
    }
    // Raised counts such as frame 0 or -3 are no script errors: nothing reaches the error callback
    // in any case.
    EXPECT_TRUE(reports.empty());
}

TEST_F(Motion_command_test, MoveEndsWithThePivotExactlyOnTargetPlusCenterOffset) {
    info.center_offset = zlt::math::Vector2(5.0f, 3.0f);
    info.set_left_top(Vector3(1, 2, 0.25f));
    start_list("[{ name: :move, x: 10.5, y: 20.25, v: 7 }]");
    // The path is about 20.6 long, so at 7 a frame it takes three frames; five leave room.
    for (int f = 0; f < 5; ++f) frame();
    ASSERT_TRUE(steps.empty());
    // Compared exactly, without float tolerance: 10.5 + 5 and 20.25 + 3 have exact binary values,
    // so any rounding left over from the strides would fail here. z must keep its starting 0.25.
    EXPECT_EQ(info.get_script_position().x, 15.5f);
    EXPECT_EQ(info.get_script_position().y, 23.25f);
    EXPECT_EQ(info.position.z, 0.25f);
}

// Script y grows downwards and world y upwards, so two frames of y: 2 change the world position by
// -4.
TEST_F(Motion_command_test, MoveDirMovesDownInScriptSpaceAndUpIsNegativeInTheWorld) {
    start_list("[{ name: :move_dir, x: 1, y: 2 }]");
    const Vector3 before = info.position;
    frame();
    frame();
    EXPECT_FLOAT_EQ(info.position.x - before.x, 2.0f);
    EXPECT_FLOAT_EQ(info.position.y - before.y, -4.0f);
    EXPECT_EQ(info.position_dirty, 1);
}

TEST_F(Motion_command_test, RelativeCommandsMeasureFromTheStateWhenTheyRun) {
    struct Case {
        const char* label;
        std::string commands;
        What::Enum what;
        std::vector<float> values;
    };
    // Every case starts from corner (5, 5), rotation 1 and scale 2, so a relative value taken as
    // absolute would show: move_by x: 3 must give 8, not 3. The large speeds cover the distance in
    // one frame; the frame variants split it, as in 5, 7, 9.
    const Case cases[] = {
        {"move_by", "[{ name: :move_by, x: 3, y: -5, v: 100 }]", What::left_x, {8}},
        {"move_by y", "[{ name: :move_by, x: 3, y: -5, v: 100 }]", What::left_y, {0}},
        {"rotation_by", "[{ name: :rotation_by, r: 0.5, v: 10 }]", What::rotation, {1.5f}},
        {"scale_by", "[{ name: :scale_by, x: 1, y: 0.5, v: 10 }]", What::scale_x, {3}},
        {"move_frame_by", "[{ name: :move_frame_by, x: 4, y: 0, frame: 2 }]", What::left_x, {7, 9}},
        {"rotation_frame_by", "[{ name: :rotation_frame_by, r: 1.0, frame: 2 }]", What::rotation, {1.5f, 2.0f}},
        {"scale_frame_by", "[{ name: :scale_frame_by, x: 2, y: 2, frame: 2 }]", What::scale_x, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lists.clear();
        steps.clear();
        info.set_left_top(Vector3(5, 5, 0));
        info.set_rotation(1.0f);
        info.set_scale(Vector3(2, 2, 1));
        start_list(c.commands);
        for (size_t f = 0; f < c.values.size(); ++f) {
            frame();
            EXPECT_FLOAT_EQ(read(info, c.what), c.values[f]) << "frame " << f + 1;
        }
        EXPECT_TRUE(steps.empty());
    }
}

TEST_F(Motion_command_test, ANewMoveStepFromAnyListReplacesTheRunningOne) {
    start_list("[{ name: :move_dir, x: 1, y: 0 }]");
    frame();
    frame();
    ASSERT_FLOAT_EQ(info.get_script_left_top().x, 2.0f);
    // The first list stays in `lists` and keeps being run; only its step is replaced. From x 2 the
    // new step goes 1, 0. Had move_dir gone on as well, its +1 a frame would cancel the -1.
    start_list("[{ name: :move_frame, x: 0, y: 0, frame: 2 }]");
    frame();
    EXPECT_FLOAT_EQ(info.get_script_left_top().x, 1.0f);
    frame();
    EXPECT_FLOAT_EQ(info.get_script_left_top().x, 0.0f);
    EXPECT_TRUE(steps.empty());
    // One more frame shows that the endless move does not come back once its replacement has
    // ended.
    frame();
    EXPECT_FLOAT_EQ(info.get_script_left_top().x, 0.0f);
}

TEST_F(Motion_command_test, WaitMotionWaitsForEveryMotionTypeAndNeverEndsBehindAnEndlessOne) {
    // Multiples of 0.125 add up exactly in floats, so the frame counts are certain: two for the
    // rotation, three for the scale from 1 to 1.375. Lists run before steps, so the list finds the
    // motions ended only in frame 4.
    eval("$done = nil");
    start_list("[{ name: :rotation, r: 0.25, v: 0.125 }, { name: :scale, x: 1.375, y: 1, v: 0.125 },"
               " { name: :wait_motion },"
               " { name: :proc_call, proc: proc { $done = $frame } }]");
    for (int f = 0; f < 6; ++f) frame();
    EXPECT_EQ(global_int("$done"), 4);  // the scale ends in frame 3

    lists.clear();
    eval("$done = nil");
    start_list("[{ name: :scale_dir, x: 0.1, y: 0.1 }, { name: :wait_motion },"
               " { name: :proc_call, proc: proc { $done = $frame } }]");
    for (int f = 0; f < 30; ++f) frame();
    EXPECT_TRUE(mrb_nil_p(global("$done")));
}

TEST_F(Motion_command_test, WaitFrameMotionHoldsTheListForItsFrames) {
    struct Case {
        const char* frame;
        mrb_int done_in;
    };
    // The count is pasted in as Ruby source, which lets a string or nil through. A wait of n
    // frames lets the proc run in frame n + 1: 2.9 and '2' both count as 2 and give 3, while nil
    // and negative counts wait for nothing and give 1.
    const Case cases[] = {{"0", 1}, {"1", 2}, {"3", 4}, {"2.9", 3}, {"'2'", 3}, {"-2", 1}, {"nil", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        lists.clear();
        // $frame restarts for each case because done_in counts from the start of its own list.
        eval("$frame = 0; $done = nil");
        start_list(std::string("[{ name: :wait_frame_motion, frame: ") + c.frame +
                   " }, { name: :proc_call, proc: proc { $done = $frame } }]");
        for (int f = 0; f < 6; ++f) frame();
        EXPECT_EQ(global_int("$done"), c.done_in);
        EXPECT_TRUE(steps.empty());
    }
}

TEST_F(Motion_command_test, CountsBelowTheirFloorAreLoggedWithTheSprite) {
    start_list("[{ name: :move_frame, x: 8, y: 0, frame: 0 }, { name: :wait_frame_motion, frame: -4 }]");
    // One frame is enough for both warnings, as move_frame does not hold up the command after it.
    frame();
    zlt::system::Logger::flush();
    const std::string log = zlt::test::read_file("Log.txt");
    // The 7 is the id the fixture gives its record.
    EXPECT_NE(log.find("Warn : sprite command move_frame of sprite 7: frame 0 is below 1, runs as 1 frame."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Warn : sprite command wait_frame_motion of sprite 7: frame -4 is below 0, waits no frame."),
              std::string::npos)
        << log;
}

}  // namespace
