/*
 * Runs script-written command lists frame by frame to check the commands that choose a sprite's
 * source cell, shape its quad and wait for either. start_list() takes the list as script text and
 * frame() advances it. Results are read from the sprite record `info`, or from $done, into which a
 * closing proc_call copies the current frame number. Dirty flags are cleared beforehand, so a 1
 * afterwards comes from the command.
 */
#include <string>
#include <vector>

#include "sprite_command_test_fixture.h"
#include "system/logger.h"
#include "support/test_support.h"

namespace {

using zlt::test::Sprite_command_fixture;

class Animation_command_test : public Sprite_command_fixture {
protected:
    void expect_rect(const zlt::graphics::Rect<float>& r, float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
    }
};

// Cells are 32 wide and inset by 0.5 on each side, so cell 1 starts at 1 * 32 + 0.5 = 32.5. Frames
// 1-4 show cell 0, 5-8 cell 1 and 9-12 cell 0 again: neither the wait nor the wrap to the first
// entry costs a frame.
TEST_F(Animation_command_test, ALoopingCopyRectListShowsEachCellForItsFrames) {
    start_list("[{ name: :loop, loop: true }, { name: :copy_rect, src: [0, 0], frame: 4 }, { name: :wait_animation },"
               " { name: :copy_rect, src: [1, 0], frame: 4 }, { name: :wait_animation }]");
    std::vector<float> shown;
    for (int f = 0; f < 12; ++f) {
        frame();
        shown.push_back(info.source_rect.x);
    }
    const std::vector<float> expected = {0.5f,  0.5f,  0.5f,  0.5f,  32.5f, 32.5f,
                                         32.5f, 32.5f, 0.5f,  0.5f,  0.5f,  0.5f};
    EXPECT_EQ(shown, expected);
}

TEST_F(Animation_command_test, CopyRectSelectsTheCellInTheSameFrame) {
    info.source_rect_dirty = 0;
    info.dirty = 0;
    start_list("[{ name: :copy_rect, src: [2, 1], frame: 3 }]");
    frame();
    expect_rect(info.source_rect, 64.5f, 32.5f, 31.0f, 31.0f);
    EXPECT_EQ(info.source_rect_dirty, 1);
    EXPECT_EQ(info.dirty, 1);
}

TEST_F(Animation_command_test, WaitAnimationAfterShortCellsGoesOnInTheNextFrame) {
    struct Case {
        const char* frame;
        mrb_int done_in;
    };
    // The frame value is cut to an int and counts as at least 1, and the list goes on one frame
    // after the cell's last. So 3 gives 4, 2.9 becomes 2 and gives 3, and 0 and -5 both give 2.
    const Case cases[] = {{"3", 4}, {"1", 2}, {"0", 2}, {"-5", 2}, {"2.9", 3}, {"proc { |s| 2 }", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        lists.clear();
        steps.clear();
        eval("$frame = 0; $done = nil");
        start_list(std::string("[{ name: :copy_rect, src: [0, 0], frame: ") + c.frame +
                   " }, { name: :wait_animation }, { name: :proc_call, proc: proc { $done = $frame } }]");
        for (int f = 0; f < 6; ++f) frame();
        EXPECT_EQ(global_int("$done"), c.done_in);
    }
}

TEST_F(Animation_command_test, ANewCopyRectReplacesTheRunningCell) {
    start_list("[{ name: :copy_rect, src: [0, 0], frame: 100 }]");
    frame();
    start_list("[{ name: :copy_rect, src: [3, 0], frame: 1 }, { name: :wait_animation },"
               " { name: :proc_call, proc: proc { $done = $frame } }]");
    frame();
    frame();
    // Frame 2 shows cell 3 (3 * 32 + 0.5) and frame 3 passes the wait. Had the 100-frame cell
    // survived, $done would still be nil.
    EXPECT_FLOAT_EQ(info.source_rect.x, 96.5f);
    EXPECT_EQ(global_int("$done"), 3);
}

TEST_F(Animation_command_test, SrcSizeChangesNothingUntilTheNextCopyRect) {
    eval("$order = []");
    info.source_rect_dirty = 0;
    info.dirty = 0;
    const auto before = info.source_rect;
    // The Procs record that the height is read before the width. The one-frame wait keeps
    // copy_rect out of the first frame, so the effect of src_size alone can be seen.
    start_list("[{ name: :src_size, size: [proc { $order << :w; 16 }, proc { $order << :h; 8 }] },"
               " { name: :wait_frame_animation, frame: 1 }, { name: :copy_rect, src: [1, 1], frame: 1 }]");
    frame();
    EXPECT_FLOAT_EQ(info.source_size.x, 16.0f);
    EXPECT_FLOAT_EQ(info.source_size.y, 8.0f);
    expect_rect(info.source_rect, before.x, before.y, before.width, before.height);
    EXPECT_EQ(info.source_rect_dirty, 0);
    EXPECT_EQ(info.dirty, 0);
    EXPECT_TRUE(mrb_test(eval("$order == [:h, :w]")));
    frame();
    expect_rect(info.source_rect, 16.5f, 8.5f, 15.0f, 7.0f);
}

TEST_F(Animation_command_test, DestSizeAndOffsetRebuildTheQuadAroundThePivot) {
    info.center_offset = zlt::math::Vector2(32.0f, 24.0f);
    info.destination_rect_dirty = 0;
    info.dirty = 0;
    start_list("[{ name: :dest_size, size: [64, 48] }]");
    frame();
    // The quad is (-offset.x, offset.y - height, width, height), here 24 - 48 = -24. This pivot is
    // the middle of the quad, so it cannot show the sign of y; the offset of 5 below can, with 5 -
    // 48 = -43.
    expect_rect(info.destination_rect, -32.0f, -24.0f, 64.0f, 48.0f);
    EXPECT_FLOAT_EQ(info.destination_size.x, 64.0f);
    EXPECT_FLOAT_EQ(info.destination_size.y, 48.0f);
    EXPECT_EQ(info.destination_rect_dirty, 1);
    EXPECT_EQ(info.dirty, 1);

    info.destination_rect_dirty = 0;
    info.dirty = 0;
    const auto pivot = info.position;
    start_list("[{ name: :offset, position: [10, 5] }]");
    frame();
    EXPECT_FLOAT_EQ(info.center_offset.x, 10.0f);
    EXPECT_FLOAT_EQ(info.center_offset.y, 5.0f);
    expect_rect(info.destination_rect, -10.0f, 5.0f - 48.0f, 64.0f, 48.0f);
    EXPECT_EQ(info.position.x, pivot.x);
    EXPECT_EQ(info.position.y, pivot.y);
    EXPECT_EQ(info.destination_rect_dirty, 1);
    EXPECT_EQ(info.dirty, 1);
}

// The entry behind the wait runs in frame count + 1: 2 gives 3, while 0 and the negative -3 pass
// in frame 1.
TEST_F(Animation_command_test, WaitFrameAnimationHoldsTheListForItsFrames) {
    struct Case {
        const char* frame;
        mrb_int done_in;
    };
    // Unlike the motion wait, a Proc here is called (in fiber mode 2).
    const Case cases[] = {{"0", 1}, {"2", 3}, {"-3", 1},
                          {"proc { |s| $mode = ZoltaCommonTable[:fiber_mode]; 2 }", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        lists.clear();
        eval("$frame = 0; $done = nil; $mode = nil");
        start_list(std::string("[{ name: :wait_frame_animation, frame: ") + c.frame +
                   " }, { name: :proc_call, proc: proc { $done = $frame } }]");
        for (int f = 0; f < 6; ++f) frame();
        EXPECT_EQ(global_int("$done"), c.done_in);
        EXPECT_TRUE(steps.empty());
    }
    // $mode is reset for each case, so this reads what the last one left: the Proc case has to
    // stay last.
    EXPECT_EQ(global_int("$mode"), 2);
    zlt::system::Logger::flush();
    EXPECT_NE(zlt::test::read_file("Log.txt").find("wait_frame_animation of sprite 7: frame -3 is below 0"),
              std::string::npos);
}

}  // namespace
