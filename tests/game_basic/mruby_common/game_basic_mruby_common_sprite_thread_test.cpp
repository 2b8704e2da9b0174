// The script thread writes sprite records, the pool's queue and the script
// world while the main thread syncs them into the drawn world and draws it:
// script frames of a script that makes, moves, re-parents and deletes
// sprites (run under ThreadSanitizer too), touches on their way through the
// overlap, and a stop in the middle of it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <mruby/compile.h>

#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

class Sprite_thread_test : public Sprite_script_fixture {
protected:
    // Every record the script side holds has its drawn object, and no more.
    void expect_each_record_drawn() {
        EXPECT_EQ(pool->sprites.size(), pool->objects.size());
        for (const auto& entry : pool->sprites) EXPECT_EQ(pool->objects.count(entry.first), 1u) << entry.first;
    }
};

// Makes, moves, re-parents and deletes sprites in every frame.
const char* const churning_script = R"(
        $frame = 0
        $live = []
        $driver = scene_add(:collision, name: :driver)
        $driver.event(:on_step, proc {
          $frame += 1
          3.times { |i| $live << scene_add(:image, texture: :box, no_name: true,
                                           center_position: [($frame * 7 + i * 50) % 800, ($frame * 3) % 450]) }
          $live.each_with_index { |s, i| s.set_center_position((s.get_center_position[0] + 5) % 800, i % 450) }
          if $live.size > 4
            parent = $live[-1]
            parent.add_child($live[-2])
            $live[-3].add_child($live[-4]) if $frame % 2 == 0
            $live[-2].remove_from_parent if $frame % 3 == 0
          end
          $live.shift.delete while $live.size > 20
          $live[$frame % $live.size].set_visible($frame % 2 == 1) unless $live.empty?
        })
    )";

TEST_F(Sprite_thread_test, MakingMovingReparentingAndDeletingWhileTheRootSceneSyncs) {
    add_texture("box", 16, 16);
    ASSERT_TRUE(run(churning_script));
    ASSERT_TRUE(script_frames(120));
    EXPECT_EQ(query("$frame >= 120"), "true");
    ASSERT_TRUE(script_frames(2));
    ASSERT_TRUE(between_frames([this] { expect_each_record_drawn(); }));
    EXPECT_TRUE(errors().empty()) << errors();
}

// Raw steps, as the player's loop makes them: after each sync the script
// worker runs its next frame while the main thread steps and draws the
// drawn world and comes back for the next sync.
TEST_F(Sprite_thread_test, SpritesChangeInTheFrameThatRunsWhileTheMainThreadDraws) {
    add_texture("box", 16, 16);
    ASSERT_TRUE(run(churning_script));
    game_basic::Game_basic_frame_handover& handover = root->get_frame_handover();
    const uint64_t first = host->get_frame_count();
    int ran_unasked = 0;
    for (int i = 0; i < 120 || host->get_frame_count() < first + 60; ++i) {
        ASSERT_LT(i, 5000);
        const bool checked = i % 20 == 10;
        // The frame the last sync started comes with no step asking for it;
        // this step syncs it.
        if (checked) {
            ASSERT_TRUE(handover.wait_frame_ready(true, std::chrono::seconds(10))) << "step " << i;
        }
        const uint64_t synced = host->get_frame_count();
        root->ticks += 16;
        root->step();
        if (!checked) continue;
        // No drawn frame asks meanwhile: a frame that ends now was started by the sync.
        for (int wait = 0; wait < 2000 && host->get_frame_count() == synced; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (host->get_frame_count() > synced) ++ran_unasked;
    }
    EXPECT_EQ(ran_unasked, 6);
    ASSERT_TRUE(between_frames([this] { expect_each_record_drawn(); }));
    EXPECT_TRUE(errors().empty()) << errors();
}

// A touch queued between drawn frames reaches its handler in the script
// frame the next drawn frame syncs, or, when that frame has routed its
// touches already, in the one after: what the handler makes is drawn after
// at most two drawn frames, whether the worker waited for its sync or ran
// its next frame when the touch came.
TEST_F(Sprite_thread_test, ATouchIsDrawnWithinTwoDrawnFrames) {
    add_texture("box", 16, 16);
    ASSERT_TRUE(run(R"(
        $busy = (1..100).map { |i| scene_add(:image, texture: :box, no_name: true, center_position: [i * 7 % 800, 10]) }
        $pad = scene_add(:image, texture: :box, name: :pad, center_position: [100, 100])
        $pad.event(:on_touch_down, proc { |e| scene_add(:image, texture: :box, no_name: true, center_position: [e.x, e.y]) })
        $driver = scene_add(:collision, name: :driver)
        $driver.event(:on_step, proc { $busy.each { |s| s.set_center_position((s.get_center_position[0] + 1) % 800, 10) } })
    )"));
    ASSERT_TRUE(script_frames(2));
    // A drawn frame waits for a script frame only so long; a busy machine's
    // script frame can take longer, and the frame after takes it. Each drawn
    // frame here comes once the worker has handed its frame over, so that
    // the count is of drawn frames that synced one.
    game_basic::Game_basic_frame_handover& handover = root->get_frame_handover();
    const auto handed_over = [&handover] { return handover.wait_frame_ready(true, std::chrono::seconds(10)); };
    const auto drawn_frame = [&] {
        if (!handed_over()) return false;
        root->ticks += 16;
        root->step();
        return true;
    };
    struct Case {
        const char* when;
        bool settled;
    };
    for (const Case& c : {Case{"the worker waits for its sync", true}, Case{"the worker runs its next frame", false}}) {
        for (int trial = 0; trial < 10; ++trial) {
            ASSERT_TRUE(drawn_frame()) << c.when << ", trial " << trial;
            if (c.settled) {
                ASSERT_TRUE(handed_over()) << c.when << ", trial " << trial;
            }
            // Drawn-side: the main thread's to read at any time.
            const size_t before = pool->objects.size();
            framework::Event_touch e;
            e.phase = framework::Event_touch::Phase::Down;
            e.x = 96 + trial % 8;
            e.y = 100;
            root->touch_down(e);
            int drawn = 0;
            while (pool->objects.size() == before && drawn < 2) {
                ASSERT_TRUE(drawn_frame()) << c.when << ", trial " << trial;
                ++drawn;
            }
            EXPECT_EQ(pool->objects.size(), before + 1) << c.when << ", trial " << trial;
        }
    }
    EXPECT_TRUE(errors().empty()) << errors();
}

// The stop comes while the worker runs the frame the last sync started,
// which no drawn frame waits for: a script loops forever in it.
TEST_F(Sprite_thread_test, AStopDuringTheOverlappedFrameJoinsWithin100Ms) {
    game_basic::Game_basic_frame_handover& handover = root->get_frame_handover();
    ASSERT_TRUE(script_frames(3));
    // Settled: the frame the last sync started waits for its own sync; the
    // function runs in the one after, which the next sync starts.
    auto inside = std::make_shared<std::atomic<int>>(0);
    Host* script_host = host;
    host->add_frame_function([script_host, inside] {
        inside->store(1);
        mrb_load_string(script_host->get_mrb(), "loop { }");
        script_host->get_mrb()->exc = nullptr;
    });
    ASSERT_TRUE(handover.is_frame_ready());
    for (int i = 0; i < 1000 && inside->load() == 0; ++i) {
        root->ticks += 16;
        root->step();
    }
    ASSERT_EQ(inside->load(), 1);
    ASSERT_TRUE(handover.is_job_frame_running());
    const auto start = std::chrono::steady_clock::now();
    host->stop();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    printf("stop during the overlapped frame took %lld ms\n", static_cast<long long>(took));
    EXPECT_EQ(host->get_mrb(), nullptr);
    EXPECT_LT(took, 100);
}

}  // namespace
}  // namespace zlt::test
