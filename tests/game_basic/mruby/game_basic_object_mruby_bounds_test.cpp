// The host within its bounds: a script that keeps its frame past the frame
// bound is stopped, and one that holds more than its memory budget ends,
// each with the error the game's switch to the start menu carries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <string>

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby/host_fixture.h"
#include "mruby/mruby_stop_flag.h"
#include "system/limits.h"

namespace zlt::test {
namespace {


constexpr double frame_seconds = 0.3;
constexpr uint64_t memory_bytes = 48 << 20;

class Host_bounds_test : public Host_fixture {
protected:
    void SetUp() override {
        limits.script_frame_seconds = frame_bound;
        limits.script_memory_bytes = memory_bytes;
        Host_fixture::SetUp();
    }

    // Frames until `condition` holds, for at most 60 s: frames come as fast
    // as the machine allows, so the bound is a time.
    template <class Condition>
    bool within_a_minute(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        frames_until([&] { return condition() || std::chrono::steady_clock::now() > deadline; }, INT_MAX);
        return condition();
    }

    double frame_bound = frame_seconds;

    // Frames until the on-error call-back has run.
    bool until_switched() {
        return within_a_minute([this] { return switches->load() != 0; });
    }
};

TEST_F(Host_bounds_test, AScriptThatKeepsItsFrameIsStoppedWithTheReason) {
    struct Case {
        const char* what;
        const char* code;
    };
    const Case cases[] = {
        {"a run that never ends", "while true; end"},
        {"a loop that rescues everything", "loop { begin; raise 'again'; rescue Exception; end }"},
        {"an endless frame after frames that ended", "TestBlock.frames(3); x = 0; loop { x += 1 }"},
        {"a fiber's frame that never ends", "ZoltaCommonFiber.new(proc { TestBlock.frames(2); while true; end }, 2, [])"},
        {"a loop that rescues running out of memory",
         "a = []; loop { begin; a << ('x' * 1_000_000); rescue NoMemoryError; end }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        switches->store(0);
        load_library_and_wrap();
        ASSERT_TRUE(drain());
        host->add_code("entry.rb", c.code);
        host->run_code("entry.rb");
        ASSERT_TRUE(until_switched());
        EXPECT_EQ(host->get_stop_cause(), Host::Stop_cause::frame_too_long);
        EXPECT_NE(host->get_error_text().find("the game stopped responding: its scripts ran for more than 0.3 s "
                                              "without ending a frame (script_frame_seconds of the limits in "
                                              "conf/conf.json)."),
                  std::string::npos)
            << host->get_error_text();
        EXPECT_NE(log_text().find("Error : mruby: script code ran 0.3 s without ending its frame; the interpreter "
                                  "is stopped."),
                  std::string::npos);
        // The worker is free: the stop joins it at once.
        host->stop();
        EXPECT_EQ(host->get_mrb(), nullptr);
    }
}

// Frames that end, waits in between and compiles count nothing: a script
// that blocks for ten times the bound in all is not stopped.
TEST_F(Host_bounds_test, WaitsAndCompilesDoNotCount) {
    load_library_and_wrap();
    ASSERT_TRUE(drain());
    std::string big = "$big = [";
    // A code compiled well within the bound (a compile has a bound of its
    // own), on checking builds too.
    for (int i = 0; i < 2000; ++i) big += std::to_string(i) + ", ";
    big += "0]\n";
    host->add_code("entry.rb",
                   "t = Time.now\n"
                   "TestBlock.frames(1) while Time.now - t < 1.5\n"
                   "$waited = 'yes'\n");
    host->run_code("entry.rb");
    // A stopped interpreter runs no more jobs: the stop ends the wait too.
    auto ended = std::make_shared<std::atomic<int>>(0);
    host->add_callback([ended] { ended->store(1); });
    ASSERT_TRUE(within_a_minute(
        [this, ended] { return ended->load() != 0 || host->get_stop_cause() != Host::Stop_cause::none; }));
    ASSERT_EQ(host->get_stop_cause(), Host::Stop_cause::none) << host->get_error_text();
    EXPECT_EQ(read_global("$waited"), "yes");
    ASSERT_TRUE(run(big, "big.rb"));
    EXPECT_EQ(switches->load(), 0) << host->get_error_text();
    EXPECT_EQ(host->get_stop_cause(), Host::Stop_cause::none);
    EXPECT_EQ(host->get_error_text(), "");
}

// A code whose compile takes long (each new local variable is looked up
// among all those before it) is stopped at the bound, with its own reason
// and no syntax error for the text it did not read.
TEST_F(Host_bounds_test, ACompileThatRunsPastTheBoundIsStoppedWithTheReason) {
    load_library_and_wrap();
    ASSERT_TRUE(drain());
    std::string slow;
    for (int i = 0; i < 50000; ++i) slow += "v" + std::to_string(i) + " = 1\n";
    host->add_code("slow.rb", slow);
    host->add_code("entry.rb", "$after = 'ran'");
    host->run_code("entry.rb");
    ASSERT_TRUE(until_switched());
    EXPECT_EQ(host->get_stop_cause(), Host::Stop_cause::compile_too_long);
    EXPECT_NE(host->get_error_text().find("the game's code took more than 0.3 s to compile (script_frame_seconds of "
                                          "the limits in conf/conf.json)."),
              std::string::npos)
        << host->get_error_text();
    EXPECT_EQ(host->get_error_text().find("mruby error:"), std::string::npos) << host->get_error_text();
    EXPECT_NE(log_text().find("Error : mruby: a compile ran 0.3 s without ending; the interpreter is stopped."),
              std::string::npos);
    host->stop();
    EXPECT_EQ(host->get_mrb(), nullptr);
    EXPECT_EQ(switches->load(), 1);
}

// A memory bomb with the frame bound out of its reach: on a loaded machine,
// or under a sanitizer, filling the budget may take longer than the bound.
class Host_memory_bound_test : public Host_bounds_test {
protected:
    void SetUp() override {
        frame_bound = 600;
        Host_bounds_test::SetUp();
    }
};

TEST_F(Host_memory_bound_test, AScriptPastItsMemoryBudgetEndsAndTheNextInterpreterHasAllOfIt) {
    load_library_and_wrap();
    ASSERT_TRUE(drain());
    // Twice the budget at most, in a frame.
    host->add_code("bomb.rb", "$kept = []; ZoltaCommonFiber.new(proc { 96.times { $kept << ('x' * 1_000_000) } }, 2, [])");
    host->run_code("bomb.rb");
    ASSERT_TRUE(until_switched());
    EXPECT_NE(host->get_error_text().find("Exception info : the game ran out of memory: its scripts may hold 48 MiB "
                                          "(script_memory_bytes of the limits in conf/conf.json)."),
              std::string::npos)
        << host->get_error_text();
    EXPECT_LE(host->get_memory_budget()->get_used(), memory_bytes);
    // The next project's interpreter starts with the whole budget.
    host->stop();
    ASSERT_TRUE(host->init());
    EXPECT_LT(host->get_memory_budget()->get_used(), memory_bytes / 8);
    EXPECT_EQ(query("('y' * 30_000_000).size"), "30000000");
}

}  // namespace
}  // namespace zlt::test
