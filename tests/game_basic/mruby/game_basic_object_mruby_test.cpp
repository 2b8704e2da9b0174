/*
 * Exercises the script host from outside: scripts, call-backs and touches go in from the test
 * thread, a worker thread runs them, and the results come back as script globals, error text, log
 * text and atomics. Tests typically queue work, call drain or step frames so that the worker gets
 * through it, then check. State captured by queued closures is mostly held in shared_ptr, so it
 * lives as long as a closure that may still run. The fixture's switches counter goes up by one per
 * on-error call-back, which is how tests tell a reported error from one that also asks for a
 * switch. The last part stops the host in the middle of various scripts and measures how long that
 * takes.
 */
#include "game_basic/mruby/game_basic_object_mruby.h"

#include <gtest/gtest.h>
#include <mruby.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/mruby/host_fixture.h"
#include "gui/gui_widget_utility.h"
#include "mruby/mruby_wrapper.h"

namespace zlt::test {
namespace {

using Clock = std::chrono::steady_clock;

// Counts matches that do not overlap, because the search resumes after the end of each hit: "aa"
// is found once in "aaa". The part must not be empty, since the position would then never advance.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class Host_test : public Host_fixture {};

// ---- codes and jobs ----

TEST_F(Host_test, CodesRunOnceRegisteredAndInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> adds;  // name, text ("" = run only)
        std::string expected;
    };
    // The cases share one host, and a name keeps its first text for the host's lifetime, so each
    // case uses names of its own (a, b, then c and d).
    const std::vector<Case> cases = {
        {"a second add of a name keeps the first text",
         {{"a.rb", "$log << 'first'"}, {"a.rb", "$log << 'second'"}, {"a.rb", ""}},
         "[\"first\"]"},
        {"a run before the add creates an empty entry; the later add is ignored",
         {{"b.rb", ""}, {"b.rb", "$log << 'never'"}, {"b.rb", ""}},
         "[]"},
        {"runs go in queue order", {{"c.rb", "$log << 'c'"}, {"d.rb", "$log << 'd'"}, {"d.rb", ""}, {"c.rb", ""}},
         "[\"d\", \"c\"]"},
    };
    for (const Case& c : cases) {
        // Only the log is reset between cases; the codes added by earlier ones stay registered.
        ASSERT_TRUE(run("$log = []"));
        for (const auto& [name, text] : c.adds) {
            if (text.empty())
                host->run_code(name);
            else
                host->add_code(name, text);
        }
        EXPECT_EQ(query("$log"), c.expected) << c.what;
    }
}

TEST_F(Host_test, AnEscapingExceptionIsReportedOnceAndTheNextRunRunsWhole) {
    ASSERT_TRUE(run("def fail_here\n  raise 'boom'\nend\nfail_here\n", "fails.rb"));
    ASSERT_TRUE(run("$after = [1, 2].map { |x| x * 2 }", "after.rb"));
    EXPECT_EQ(query("$after"), "[2, 4]");
    EXPECT_EQ(count_of(host->get_error_text(), "boom"), 1u) << host->get_error_text();
    EXPECT_NE(host->get_error_text().find("Exception info : boom (RuntimeError)\nfile : fails.rb, line : 2, in Object.fail_here\nfile : fails.rb, line : 4\n"), std::string::npos) << host->get_error_text();
    EXPECT_EQ(switches->load(), 1);
    EXPECT_EQ(count_of(log_text(), "Exception info : boom"), 1u);
}

TEST_F(Host_test, SyntaxErrorsOfOneParseMakeOneSwitchWithAllOfThem) {
    // Several separate mistakes in one text, so that a single parse has more than one error to
    // report.
    host->add_code("broken.rb", "def a(\nend\n1 +\nclass\n");
    host->run_code("broken.rb");
    ASSERT_TRUE(drain());
    const size_t errors = count_of(host->get_error_text(), "code_name: broken.rb");
    // How many errors the parser finds after recovering from the first is left open; two are
    // enough to show that the single switch below covers several.
    EXPECT_GE(errors, 2u) << host->get_error_text();
    EXPECT_EQ(switches->load(), 1);
    ASSERT_TRUE(run("$fine = 1"));
    EXPECT_EQ(query("$fine"), "1");
}

TEST_F(Host_test, ACodeTheCompilerRefusesAfterParsingIsASyntaxErrorWithASwitch) {
    host->add_code("yields.rb", "$before = 1\nyield\n");
    host->run_code("yields.rb");
    ASSERT_TRUE(drain());
    EXPECT_NE(host->get_error_text().find(
                  "mruby error: invalid yield (SyntaxError), code_name: yields.rb, line: 2, column: 0."),
              std::string::npos)
        << host->get_error_text();
    EXPECT_EQ(switches->load(), 1);
    EXPECT_EQ(count_of(log_text(), "invalid yield"), 1u);
    // Nothing of it ran.
    EXPECT_EQ(query("$before"), "nil");
}

TEST_F(Host_test, TheStartMenuRunsOnAfterAnErrorWithoutASwitch) {
    // Has to come before the failing run, as the error is handled according to this setting.
    host->set_start_menu();
    ASSERT_TRUE(run("raise 'menu failed'"));
    EXPECT_EQ(switches->load(), 0);
    frames(3);
    ASSERT_TRUE(run("$still = :running"));
    EXPECT_EQ(query("$still"), ":running");
    EXPECT_EQ(count_of(log_text(), "start menu; it goes on without a restart"), 1u);
}

TEST_F(Host_test, ReportsAreCappedAndTheRecordIsBounded) {
    // The letters keep the sources apart: x is rescued inside the script, y escapes once per
    // round, and z belongs to the loop below, so the count of z further down is not mixed with
    // these.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run("200.times { |i| begin; raise 'x' * 2000; rescue => e; end }; raise 'y' * 1000"));
    // 150 reports of 1000+ bytes each: the record stops growing.
    for (int i = 0; i < 150; ++i) host->add_code("r" + std::to_string(i), "raise 'z' * 1000"), host->run_code("r" + std::to_string(i));
    ASSERT_TRUE(drain());
    // Unbounded, the z messages alone would need 150 * 1000 = 150000 bytes. The 64 bytes on top
    // leave room for the record to end slightly past its limit.
    EXPECT_LE(host->get_error_text().size(), Host::error_text_limit + 64);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "further ones are not logged"), 1u);
    EXPECT_LE(count_of(log, "Exception info : z"), static_cast<size_t>(Host::reported_error_limit));
    // 3 + 150 = 153 exceptions escape in this test, yet the call-back is made once.
    EXPECT_EQ(switches->load(), 1);
}

TEST_F(Host_test, AnErrorBeforeTheCallBackIsSetIsRecordedWithoutASwitch) {
    // Replaces the counting call-back installed by SetUp with an empty one. The switches counter
    // can therefore say nothing here, and the test looks at the record and the log instead.
    host->set_on_error_callback(Host::Function());
    ASSERT_TRUE(run("raise 'early'"));
    EXPECT_NE(host->get_error_text().find("early"), std::string::npos);
    EXPECT_NE(log_text().find("Exception info : early"), std::string::npos);
}

TEST_F(Host_test, LoadCodesRunKnownNamesAndDropUnknownOnes) {
    auto* resources = root->get_default_object<game_basic::Game_basic_object_resource_info>();
    // Links the load name "12 :lib.rb" to the host's code name, which is the second number, a
    // space and the load name: "345 12 :lib.rb". The add_code below has to use exactly that form
    // to be found.
    resources->add_code(12, 345, "12 :lib.rb", "lib.rb");
    // Counts its runs, so that a second run would show as 2 and no run as nil.
    host->add_code("345 12 :lib.rb", "$lib_runs = ($lib_runs || 0) + 1");
    ASSERT_TRUE(drain());
    auto done = std::make_shared<std::atomic<int>>(0);
    Host* h = host;
    host->add_callback([h, done] {
        // The unknown name goes first, to show that dropping it does not keep the known one behind
        // it from running.
        h->add_load_code("99 :unknown.rb");
        h->add_load_code("12 :lib.rb");
        h->get_job_queue().add_job([done] { done->store(1); });
        h->process_codes_on_load();
        // Taken: a second pass has nothing left to run.
        h->process_codes_on_load();
    });
    ASSERT_TRUE(drain());
    EXPECT_EQ(done->load(), 1);
    EXPECT_EQ(query("$lib_runs"), "1");
}

TEST_F(Host_test, CompileImmediatelyCompilesWhatIsQueuedAndNothingTwice) {
    // A gate keeps the worker busy so the compile jobs stay queued.
    auto open = std::make_shared<std::atomic<int>>(0);
    auto inside = std::make_shared<std::atomic<int>>(0);
    Host* h = host;
    host->add_callback([open] {
        while (open->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Incomplete on purpose: each compile of this text leaves an error naming lib.rb, so the
    // number of errors tells the number of compiles.
    host->add_code("lib.rb", "1 +");
    host->add_callback([h, inside] {
        // The gate held the worker until the compile job and this call-back were both queued. The
        // compile job is first in line, so the code already counts as compiled here, even though
        // its text is faulty, and the two calls below must not compile it again.
        inside->store(h->is_compiled("lib.rb") ? 1 : 0);
        h->compile_immediately();
        h->compile_immediately();
    });
    open->store(1);
    ASSERT_TRUE(drain());
    EXPECT_EQ(inside->load(), 1) << "the compile job ran before the call-back";
    EXPECT_EQ(count_of(host->get_error_text(), "code_name: lib.rb"), 1u) << host->get_error_text();

}

// The reverse of the test above: compile_immediately gets to lib.rb before its own queued job
// does. That job still comes up afterwards and must leave the code alone, or the error would be
// recorded twice.
TEST_F(Host_test, CompileImmediatelyWithAJobInFlightCompilesItOnce) {
    auto open = std::make_shared<std::atomic<int>>(0);
    Host* h = host;
    // The call-back is queued first and runs while lib.rb's compile job waits behind it.
    host->add_callback([h, open] {
        while (open->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        h->compile_immediately();
    });
    host->add_code("lib.rb", "$lib = 1 +");
    // Opened only after add_code, so that lib.rb is certain to be queued when the call-back goes
    // on.
    open->store(1);
    ASSERT_TRUE(drain());
    EXPECT_EQ(count_of(host->get_error_text(), "code_name: lib.rb"), 1u) << host->get_error_text();
    EXPECT_TRUE(host->is_compiled("lib.rb"));
}

// ---- frames and call-backs ----

TEST_F(Host_test, CheckSyncWithoutARequestReturnsAtOnceWithoutTheFlag) {
    auto result = std::make_shared<std::atomic<int>>(-1);
    // The value -1 means that the call-back has not got this far. The flag is stored after the
    // result, so once it changes both can be read.
    auto flag = std::make_shared<std::atomic<int>>(-1);
    Host* h = host;
    Test_root_scene* scene = root.get();
    host->add_callback([h, scene, result, flag] {
        h->clear_step_request();
        result->store(h->check_sync() ? 1 : 0);
        flag->store(scene->get_frame_handover().is_frame_ready() ? 1 : 0);
    });
    // No frames while the call-back runs: a frame's request between the
    // clear and the check would sync.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls instead of draining, which could step frames. If the time runs out, the flag is still
    // -1 and the checks below fail instead of the test hanging.
    while (flag->load() == -1 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(drain());
    EXPECT_EQ(result->load(), 0);
    EXPECT_EQ(flag->load(), 0);
}

TEST_F(Host_test, PerFrameCallBacksRunInKeyOrderAndMayRemoveThemselves) {
    // Written by the script thread while the test thread reads it.
    struct Order {
        std::mutex mutex;
        std::vector<std::string> names;
        void add(const char* name) {
            std::lock_guard<std::mutex> hold(mutex);
            names.push_back(name);
        }
        // Returns a copy made under the lock, so the caller can look through it while the script
        // thread goes on adding names.
        std::vector<std::string> get() {
            std::lock_guard<std::mutex> hold(mutex);
            return names;
        }
    };
    auto order = std::make_shared<Order>();
    Host* h = host;
    host->add_callback([h, order] {
        State* state = State::of(h);
        state->frame_callbacks["a"] = [order] { order->add("a"); };
        // The erase is the last statement: nothing captured is used once the entry holding this
        // closure is gone.
        state->frame_callbacks["b"] = [state, order] {
            order->add("b");
            state->frame_callbacks.erase("b");
        };
        // Removes another entry than its own, one that was already called in this frame. From the
        // second frame on the key is missing and the erase does nothing.
        state->frame_callbacks["c"] = [state, order] {
            order->add("c");
            state->frame_callbacks.erase("a");
        };
    });
    // The first frame gives a, b, c and the second only c, as a and b are gone by then. More c's
    // may follow before the loop ends, so only the first four names are compared.
    ASSERT_TRUE(frames_until([&] { return order->get().size() >= 4; }));
    const std::vector<std::string> names = order->get();
    EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 4)),
              (std::vector<std::string>{"a", "b", "c", "c"}));
}

TEST_F(Host_test, IntCallBackIdsWrapAfter65536) {
    auto ids = std::make_shared<std::vector<int>>();
    auto replaced = std::make_shared<std::atomic<int>>(0);
    auto count = std::make_shared<std::atomic<size_t>>(0);
    Host* h = host;
    host->add_callback([h, ids, replaced, count] {
        // Ids start at 2 here, so index i holds i + 2: index 65534 holds 65536, the highest id.
        // Index 65535 wraps to 1, not 0, and the extra add below gets 2 again.
        for (int i = 0; i < 65536; ++i) ids->push_back(h->add_int_callback(Host::do_nothing));
        ids->push_back(h->add_int_callback([replaced] { replaced->store(1); }));
        // Read before the take below removes an entry. There were 65537 adds, but the last one
        // replaced the holder of id 2, which leaves 65536.
        count->store(h->get_int_callback_count());
        Host::Function second;
        // Id 2 must now give the newer function; the older one would leave replaced at 0.
        if (h->take_int_callback(2, second)) second();
    });
    ASSERT_TRUE(drain());
    ASSERT_EQ(ids->size(), 65537u);
    EXPECT_EQ(ids->front(), 2);
    EXPECT_EQ((*ids)[65533], 65535);
    EXPECT_EQ((*ids)[65534], 65536);
    EXPECT_EQ((*ids)[65535], 1);
    EXPECT_EQ(ids->back(), 2);
    EXPECT_EQ(replaced->load(), 1);
    EXPECT_EQ(count->load(), 65536u);
}

// Records the x of every touch down it receives.
class Touch_recorder : public world::World_object_behavior_base {
public:
    void on_touch_down(framework::Event_touch& touch) override {
        seen.push_back(touch.x);
        touch.unhandled = 0;
    }
    std::vector<int> seen;
};

TEST_F(Host_test, TouchesQueuedBeforeAFrameAreRoutedOldestFirstInOneFrame) {
    auto recorder = boost::shared_ptr<Touch_recorder>(new Touch_recorder());
    Test_root_scene* scene = root.get();
    host->add_callback([scene, recorder] {
        // Large enough for both touches to land in it, so the order is the only thing under test.
        gui::GUI_widget_utility::new_touch_area(scene->get_second_world(),
                                                graphics::Rect<float>(-5000.0f, -5000.0f, 10000.0f, 10000.0f), recorder);
    });
    ASSERT_TRUE(drain());
    for (int x : {100, 200}) {
        game_basic::Game_basic_root_scene::Event event;
        event.touch.x = x;
        event.touch.y = 100;
        root->add_touch_event(event);
    }
    // One frame for two queued touches: both have to be routed by it, not one per frame.
    frame();
    ASSERT_TRUE(drain());
    ASSERT_EQ(recorder->seen.size(), 2u);
    // Compares only the order of the received positions, not the values 100 and 200 themselves.
    EXPECT_LT(recorder->seen[0], recorder->seen[1]);
}

TEST_F(Host_test, ABlockingCallKeepsFramesFlowing) {
    load_library_and_wrap();
    const uint64_t before = host->get_frame_count();
    // The script's target is the frame count at the time of the call plus 5. That count is no
    // lower than before, so at least before + 5 must be reached. A depth of 0 afterwards shows
    // that the nested frame loop of the wait has been left.
    ASSERT_TRUE(run("TestBlock.frames(5); $after_block = TestBlock.depth"));
    EXPECT_GE(host->get_frame_count(), before + 5);
    EXPECT_EQ(query("$after_block"), "0");
}

TEST_F(Host_test, FiberModeChangesRestoreTheOuterMode) {
    load_library();
    auto modes = std::make_shared<std::vector<int>>();
    Host* h = host;
    host->add_callback([h, modes] {
        // Each set returns the mode it replaces: setting 2 returns 0 and setting 1 returns 2. The
        // third call passes that 2 back in and returns 1, which leaves 2 as the current mode.
        modes->push_back(h->set_fiber_mode(2));
        modes->push_back(h->set_fiber_mode(1));
        modes->push_back(h->set_fiber_mode(modes->back()));
        modes->push_back(h->get_fiber_mode());
    });
    ASSERT_TRUE(drain());
    EXPECT_EQ(*modes, (std::vector<int>{0, 2, 1, 2}));
}

TEST_F(Host_test, CallBacksQueuedFromOtherThreadsAllRunOnTheScriptWorkerInOrder) {
    load_library();
    auto seen = std::make_shared<std::vector<int>>();
    auto wrong_thread = std::make_shared<std::atomic<int>>(0);
    auto script_thread = std::make_shared<std::thread::id>();
    Host* h = host;
    // Recorded and drained before the other threads start, so they and their call-backs only ever
    // read the id.
    host->add_callback([script_thread] { *script_thread = std::this_thread::get_id(); });
    ASSERT_TRUE(drain());
    std::vector<std::thread> threads;
    // Holds the four threads back until all exist, so that their adds really compete.
    std::atomic<int> go{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([h, t, seen, wrong_thread, script_thread, &go] {
            while (go.load() == 0) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) {
                const int value = t * 1000 + i;
                h->add_callback([seen, value, wrong_thread, script_thread] {
                    if (std::this_thread::get_id() != *script_thread) wrong_thread->fetch_add(1);
                    seen->push_back(value);
                });
                // Runs for i = 0, 10, 20, 30 and 40. The value is stored as -value - 1 to keep it
                // negative even for 0, which tells it apart from the call-backs' values.
                if (i % 10 == 0) h->add_frame_function([seen, value] { seen->push_back(-value - 1); });
            }
        });
    }
    go.store(1);
    // Frames run meanwhile, as they do while the text-input worker answers.
    for (int i = 0; i < 30; ++i) frame();
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(drain());
    // 4 threads * 50 call-backs = 200, plus 4 * 5 frame functions = 20. The latter wait for
    // frames, so draining alone may not bring them all.
    ASSERT_TRUE(frames_until([&] { return seen->size() == 220u; }, 200));
    EXPECT_EQ(wrong_thread->load(), 0);
    // Each thread's call-backs arrive in the order it queued them.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int value : *seen) {
            // Frame functions and other threads' values are skipped, since order is promised only
            // within one thread. For example, 2013 is entry 13 of thread 2.
            if (value < 0 || value / 1000 != t) continue;
            EXPECT_GT(value % 1000, last);
            last = value % 1000;
        }
        EXPECT_EQ(last, 49);
    }
}

// ---- hostile scripts ----

TEST_F(Host_test, AFrozenOrRemovedCommonTableNeitherAbortsNorStopsFrames) {
    load_library();
    ASSERT_TRUE(run("ZoltaCommonTable.freeze"));
    frames(3);
    // Collecting right away removes whatever only those constants kept alive, so the next frames
    // meet the worst case.
    ASSERT_TRUE(run("Object.send(:remove_const, :ZoltaCommonTable); Object.send(:remove_const, :ZoltaCommonFiber); GC.start"));
    frames(3);
    ASSERT_TRUE(run("$ok = 1"));
    EXPECT_EQ(query("$ok"), "1");
}

TEST_F(Host_test, AnEngineExceptionUnderAMethodBecomesAZoltaRuntimeError) {
    load_library();
    auto id = std::make_shared<std::atomic<int>>(0);
    // An empty int call-back throws boost::bad_function_call when called.
    Host* h = host;
    host->add_callback([h, id] { id->store(h->add_int_callback(Host::Function())); });
    ASSERT_TRUE(drain());
    // The C++ exception has to arrive as an ordinary Ruby error that the script can rescue. The
    // expected text has inner quotes because query gives the inspected value.
    EXPECT_EQ(query("begin; ZoltaCommon.call_callback(" + std::to_string(id->load()) +
                    "); rescue RuntimeError => e; e.message; end"),
              "\"call to empty boost::function(zolta)\"");
    ASSERT_TRUE(run("$after = 3"));
    EXPECT_EQ(query("$after"), "3");
}

TEST_F(Host_test, CallCallbackChecksItsArgument) {
    load_library();
    EXPECT_EQ(query("ZoltaCommon.call_callback"), "raised ArgumentError: wrong number of arguments (given 0, expected 1)");
    EXPECT_EQ(query("ZoltaCommon.call_callback('x')"), "raised TypeError: String cannot be converted to Integer");
    // An id with no call-back behind it is not an error; the call just returns its receiver.
    EXPECT_EQ(query("ZoltaCommon.call_callback(12345)"), "ZoltaCommon");
}

TEST_F(Host_test, EmptyLibraryIsOneErrorLineAndNoLoop) {
    // Run without loading the library first, unlike the tests around it. The five frames would
    // show a repeated attempt as a second log line or switch.
    api->run_basic();
    frames(5);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "\"zolta_mruby/zolta_basic.rb\" is missing or empty"), 1u);
    EXPECT_EQ(switches->load(), 1);
    ASSERT_TRUE(run("$alive = true"));
    EXPECT_EQ(query("$alive"), "true");
}

// ---- stop ----

struct Stop_case {
    const char* what;
    std::string script;  // run as the entry; "" = none
    // Codes added after the entry script and never run; behind an endless loop their compile jobs
    // are still waiting when the stop comes.
    int extra_compiles;
    bool unsynced;  // the main thread stops stepping before the stop
};

class Host_stop_test : public Host_fixture, public testing::WithParamInterface<Stop_case> {};

TEST_P(Host_stop_test, StopJoinsTheWorkerPromptly) {
    const Stop_case& c = GetParam();
    load_library_and_wrap();
    ASSERT_TRUE(drain());
    if (!c.script.empty()) {
        host->add_code("entry.rb", c.script);
        host->run_code("entry.rb");
    }
    // Each needs its own name, as a second add under the same name would be ignored.
    for (int i = 0; i < c.extra_compiles; ++i) host->add_code("c" + std::to_string(i), "x = " + std::to_string(i));
    // Ten frames let the script get well under way. Without them, a script that waits for a frame
    // is still waiting when the stop begins.
    if (!c.unsynced) frames(10);
    const auto start = Clock::now();
    std::atomic<int> stopped{0};
    // A stop that hangs would never reach the checks below, so a second thread ends the whole
    // process after about 5 s.
    std::thread watchdog([&stopped] {
        for (int i = 0; i < 5000 && stopped.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopped.load() == 0) {
            fprintf(stderr, "stop did not return within 5 s\n");
            std::abort();
        }
    });
    host->stop();
    // Must precede the join, or the watchdog would run its full time and abort.
    stopped.store(1);
    watchdog.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    RecordProperty("stop_ms", std::to_string(took));
    printf("%s: stop took %lld ms\n", c.what, static_cast<long long>(took));
    EXPECT_EQ(host->get_mrb(), nullptr);
    // Far stricter than the watchdog: it catches a stop that does return, but slowly.
    EXPECT_LT(took, 1000) << c.what;
}

// The scripts differ in what the worker is doing at the stop: running plain code, running code
// that rescues errors, waiting in a frame loop, or waiting inside a fiber. In the rescue case, the
// script's own rescue must not keep it going.
INSTANTIATE_TEST_SUITE_P(
    Cases, Host_stop_test,
    testing::Values(Stop_case{"endless loop", "while true; end", 0, false},
                    Stop_case{"endless loop with a rescue", "loop { begin; 1; rescue; end }", 0, false},
                    Stop_case{"waiting forever", "TestBlock.forever", 0, false},
                    Stop_case{"a fiber blocked in a nested frame",
                              "ZoltaCommonFiber.new(proc { TestBlock.forever }, 2, [])", 0, false},
                    Stop_case{"a frame never synced", "TestBlock.frames(1)", 0, true},
                    Stop_case{"1000 queued compiles", "while true; end", 1000, false}));

}  // namespace
}  // namespace zlt::test
