#include "game_basic/mruby_common/script_fixture.h"

#include <chrono>
#include <cstdint>

namespace zlt::test {
namespace {

// Frames count on the root scene's own clock: 16 ms a frame.
class Timer_test : public Script_fixture {
protected:
    void SetUp() override {
        Script_fixture::SetUp();
        if (with_library) load_library();
        Host* script_host = host;
        auto runs = frame_runs;
        auto depth = deepest_frame;
        host->add_callback([script_host, runs, depth] {
            State::of(script_host)->frame_callbacks["zlt_probe"] = [script_host, runs, depth] {
                runs->fetch_add(1);
                if (script_host->get_frame_depth() > depth->load()) depth->store(script_host->get_frame_depth());
            };
        });
        ASSERT_TRUE(drain());
    }

    // Queues `code`; the answer turns from -1 to the clock's ticks once the code has ended.
    std::shared_ptr<std::atomic<int64_t>> start(const std::string& code) {
        const std::string name = "timer_" + std::to_string(++code_counter) + ".rb";
        host->add_code(name, code);
        host->run_code(name);
        auto ended = std::make_shared<std::atomic<int64_t>>(-1);
        Test_root_scene* scene = root.get();
        host->add_callback([ended, scene] { ended->store(scene->ticks.load()); });
        return ended;
    }

    // Counts the end actions of the event fiber started with the id $zlt_end.
    std::shared_ptr<std::atomic<int>> count_end_actions() {
        auto ends = std::make_shared<std::atomic<int>>(0);
        Host* script_host = host;
        host->add_callback([script_host, ends] {
            const int id = script_host->add_int_callback([ends] { ends->fetch_add(1); });
            mrb_state* mrb = script_host->get_mrb();
            mrb_gv_set(mrb, mrb_intern_lit(mrb, "$zlt_end"), mrb_int_value(mrb, id));
        });
        return ends;
    }

    void expect_waits_until_the_stop(const char* code) {
        const int frames_before = frame_runs->load();
        auto ended = start(code);
        frames(40);
        root->ticks += 0x7fffffffu;
        frames(40);
        EXPECT_EQ(ended->load(), -1);
        EXPECT_GE(frame_runs->load() - frames_before, 20);
        // The stop joins the script worker: it would hang if the wait did not end.
        const auto stopping = std::chrono::steady_clock::now();
        root.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
        EXPECT_EQ(ended->load(), -1);
    }

    std::shared_ptr<std::atomic<int>> frame_runs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> deepest_frame = std::make_shared<std::atomic<int>>(0);
    bool with_library = false;
};

// Event fibers: the library's scheduler, in from the first frame.
class Timer_fiber_test : public Timer_test {
protected:
    Timer_fiber_test() { with_library = true; }
};

TEST_F(Timer_test, WaitsMoreThanItsTimeWhileFramesGoOn) {
    const int64_t before = root->ticks.load();
    const int frames_before = frame_runs->load();
    auto ended = start("wait_time(100)");
    ASSERT_TRUE(frames_until([ended] { return ended->load() >= 0; }, 100));
    EXPECT_GT(ended->load() - before, 100);
    // A loaded machine may let a frame or two pass before the script sees it.
    EXPECT_LE(ended->load() - before, 100 + 6 * 16);
    EXPECT_GE(frame_runs->load() - frames_before, 4);
    EXPECT_EQ(query("ZoltaCommon.wait_time(1).equal?(ZoltaCommon)"), "true");
    EXPECT_EQ(query("o = Object.new; o.wait_time(1).equal?(o)"), "true");
    EXPECT_EQ(query("wait_time('1')").rfind("raised TypeError", 0), 0u);
}

TEST_F(Timer_test, ZeroWaitsForTheClockToMove) {
    const int64_t before = root->ticks.load();
    auto ended = start("wait_time(0)");
    ASSERT_TRUE(frames_until([ended] { return ended->load() >= 0; }, 100));
    EXPECT_GE(ended->load() - before, 1);
    EXPECT_LE(ended->load() - before, 6 * 16);
}

TEST_F(Timer_test, NegativeWaitsUntilTheStop) { expect_waits_until_the_stop("wait_time(-1)"); }

// 2**32 wrapped to 32 bits would be 0.
TEST_F(Timer_test, PastThirtyTwoBitsIsClampedNotWrapped) { expect_waits_until_the_stop("wait_time(2**32)"); }

TEST_F(Timer_fiber_test, InsideAnEventFiberItYieldsInsteadOfRunningFrames) {
    auto ends = count_end_actions();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(run(R"(
$other = 0
ZoltaCommonFiber.new(proc { loop { $other += 1; Fiber.yield } }, 0, [])
ZoltaCommonFiber.new(proc {
  $before = $other
  $answer = wait_time(40)
  $between = $other
  ZoltaCommon.wait_time(30)
  $after = $other
}, $zlt_end, [])
)"));
    // The whole library loaded.
    EXPECT_EQ(host->get_error_text(), "");
    ASSERT_TRUE(frames_until([ends] { return ends->load() == 1; }, 20000));
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(70));
    EXPECT_EQ(deepest_frame->load(), 1);
    EXPECT_EQ(query("[$between > $before, $after > $between, $answer.equal?(self)]"), "[true, true, true]");
    frames(10);
    EXPECT_EQ(ends->load(), 1);
}

TEST_F(Timer_fiber_test, WhereTheFiberCannotYieldTheEngineWaits) {
    auto ends = count_end_actions();
    ASSERT_TRUE(run("ZoltaCommonFiber.new(proc { Fiber.yield; Module.new { wait_time(100) } }, $zlt_end, [])"));
    ASSERT_TRUE(frames_until([ends] { return ends->load() == 1; }, 200));
    // The wait ran frames of its own, inside the frame whose step resumed the fiber.
    EXPECT_EQ(deepest_frame->load(), 2);
}

TEST_F(Timer_test, ReturnsAtOnceWhileStopping) {
    EXPECT_EQ(answer_while_stopping("ZoltaCommon", "wait_time", "[-1]"), "receiver");
}

}  // namespace
}  // namespace zlt::test
