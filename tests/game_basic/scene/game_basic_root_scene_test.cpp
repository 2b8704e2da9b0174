// The root scene without a graphics device: registry and lifecycle, the
// frame step with a test thread in the script side's part, viewport fitting,
// restore jobs, the loading screen and the loader command.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "game_basic/scene/game_basic_command_loader.h"
#include "game_basic/scene/game_basic_loading_default_template.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "gui/gui_generator.h"
#include "world/world_object_behavior_lines.h"

using namespace zlt;
using game_basic::Game_basic_root_scene;
using test::Gate_job;
using test::Recording_command;
using test::Recording_subscene;
using test::Test_root_scene;
using test::trace;
using test::traced;

namespace {

// A string literal cannot be a template argument, but a named array with static storage can. Each
// array thus makes Recording_object a distinct type with its own registry name.
constexpr char data_name[] = "data";
constexpr char http_name[] = "http";
constexpr char sprite_pool_name[] = "sprite_pool";
using Data_object = test::Recording_object<data_name>;
using Http_object = test::Recording_object<http_name>;
using Sprite_pool_object = test::Recording_object<sprite_pool_name>;

// An object whose init() fails, counting the attempts so a test can tell whether a later lookup
// tries again. Its default name shows up in the logged line.
class Failing_object : public game_basic::Game_basic_object_base {
public:
    static const char* get_default_name() { return "login"; }
    bool init() override {
        ++inits;
        return false;
    }
    int inits = 0;
};

// A scene after its first frame: worlds built, a recording sub-scene installed.
struct Started_scene : testing::Test {
    // The first step() carries out the switch to the pending sub-scene. The trace is cleared
    // before it to drop earlier tests' entries and after it to drop those of the switch, so a test
    // compares against its own entries alone.
    Started_scene() {
        trace().clear();
        scene.set_pending_subscene_name("game_play");
        scene.step();
        trace().clear();
    }
    Recording_subscene* subscene() { return scene.last_subscene; }
    // The log is the process's: where this test's lines begin, past the earlier tests'.
    const size_t log_start = test::log_text().size();
    // Members are initialised in the order they are declared. Standing after log_start, the scene
    // writes the lines of its construction and first step beyond that mark, so they count as this
    // test's.
    Test_root_scene scene;
};

// The answers are the results of successive runs: {false, false, true} makes a command that blocks
// the queue twice and finishes on its third run. The default finishes at once.
std::shared_ptr<Recording_command> command(const std::string& name, std::vector<bool> answers = {true}) {
    return std::make_shared<Recording_command>(name, std::move(answers));
}

}  // namespace

// ---- registry and lifecycle ----

TEST(Game_basic_root_scene_registry, the_same_type_gives_the_same_object_and_one_init) {
    trace().clear();
    Test_root_scene scene;
    // The first lookup creates the object, fills in its name and scene and runs init(); the second
    // finds it by name. find_object() does not create, which is why asking for "http" gives null.
    Data_object* first = scene.get_default_object<Data_object>();
    Data_object* second = scene.get_default_object<Data_object>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(test::trace_count("data.init"), 1u);
    EXPECT_EQ(first->default_name, "data");
    EXPECT_EQ(first->root_scene, &scene);
    EXPECT_EQ(scene.find_object("data"), first);
    EXPECT_EQ(scene.find_object("http"), nullptr);
}

TEST(Game_basic_root_scene_registry, a_failed_init_is_logged_once_and_the_object_kept) {
    Test_root_scene scene;
    // A failing init() does not remove the object from the registry. The second lookup finds it
    // there and returns it without another attempt, so both the count and the logged line stay at
    // one.
    Failing_object* first = scene.get_default_object<Failing_object>();
    Failing_object* again = scene.get_default_object<Failing_object>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->inits, 1);
    const std::string log = test::log_text();
    const std::string line =
        "TValue::get_default_name() = login cannot init.  file:game_basic/scene/game_basic_root_scene, line:320.";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // The log is shared by the whole process. Searching again from one past the first match shows
    // that the line was written once.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);
}

TEST(Game_basic_root_scene_registry, set_to_object_map_replaces_and_does_not_init) {
    trace().clear();
    Test_root_scene scene;
    auto old_object = std::make_shared<Data_object>();
    // The weak pointer watches the object without owning it. After old_object.reset() the registry
    // holds the last reference, so the object expires exactly when the replacement takes its
    // place.
    std::weak_ptr<Data_object> old_watch = old_object;
    scene.set_to_object_map("data", old_object);
    old_object.reset();
    EXPECT_FALSE(old_watch.expired());
    auto replacement = std::make_shared<Data_object>();
    scene.set_to_object_map("data", replacement);
    EXPECT_TRUE(old_watch.expired());
    EXPECT_EQ(replacement->default_name, "data");
    EXPECT_EQ(replacement->root_scene, &scene);
    EXPECT_FALSE(traced("data.init"));
    // The lookup goes by name, so the replacement is returned as it stands. It was not initialised
    // by set_to_object_map() and, being found, is not created anew.
    EXPECT_EQ(scene.get_default_object<Data_object>(), replacement.get());
}

TEST(Game_basic_root_scene_registry, the_start_value_is_made_once_and_survives_reset) {
    Test_root_scene scene;
    game_basic::Game_basic_start_value* value = scene.get_start_value();
    EXPECT_EQ(value->use_default, 1);
    EXPECT_EQ(value->project, "");
    value->project = "abc";
    // The start value lives outside what reset() drops. The same address and the text "abc" after
    // it show that it was neither rebuilt nor cleared.
    scene.reset();
    EXPECT_EQ(scene.get_start_value(), value);
    EXPECT_EQ(scene.get_start_value()->project, "abc");
}

TEST_F(Started_scene, reset_stops_in_name_order_drops_commands_and_keeps_global_data) {
    // Registered in the reverse of name order, so the stops expected below can only come from
    // sorting by name and not from the order of creation.
    scene.get_default_object<Sprite_pool_object>();
    scene.get_default_object<Http_object>();
    scene.get_default_object<Data_object>();
    {
        // Global data is written under its mutex. The inner block releases it before reset() is
        // called further down.
        std::lock_guard<system::Mutex> hold(scene.get_global_data().mutex);
        scene.get_global_data().value["next_project"] = 12;
    }
    scene.add_to_command_queue(command("never"));
    world::World_scene* old_world = scene.get_first_world();
    ASSERT_NE(old_world, nullptr);
    trace().clear();
    scene.reset();
    // The stops are the whole trace: the queued command "never" was dropped without being run, and
    // the objects were not stepped on the way out.
    EXPECT_EQ(trace(), (std::vector<std::string>{"data.stop", "http.stop", "sprite_pool.stop"}));
    EXPECT_TRUE(scene.get_object_map().empty());
    EXPECT_EQ(scene.get_command_queue_size(), 0u);
    EXPECT_EQ(scene.get_global_data().value["next_project"].asInt(), 12);
    ASSERT_NE(scene.get_first_world(), nullptr);
    ASSERT_NE(scene.get_second_world(), nullptr);
    EXPECT_NE(scene.get_texture_pool(), nullptr);
    // The generators hold a pointer to the world they build in. They have to be tied to the new
    // worlds after a reset, since a pointer kept from before would lead to a deleted one.
    EXPECT_EQ(scene.get_first_object_generator()->scene, scene.get_first_world());
    EXPECT_EQ(scene.get_second_widget_generator()->scene, scene.get_second_world());
    EXPECT_EQ(scene.get_first_world()->max_layer_order, 1024);
}

// No worlds exist before the first reset() or step(). clear() has to cope with that and must not
// build them as a side effect.
TEST(Game_basic_root_scene_registry, clear_without_worlds_only_drains) {
    Test_root_scene scene;
    scene.clear();
    EXPECT_EQ(scene.get_first_world(), nullptr);
    EXPECT_EQ(scene.get_texture_pool(), nullptr);
}

TEST_F(Started_scene, reset_builds_the_frame_rate_box_and_the_debug_lines) {
    // The device-less renderer makes no texture: the box has no label, and that is no error.
    ASSERT_TRUE(scene.get_frame_rate_box().is_available());
    EXPECT_FALSE(scene.get_frame_rate_label().is_available());
    EXPECT_EQ(scene.get_frame_rate_box()->first_child.is_available(), false);
    auto& box = scene.get_frame_rate_box()->value;
    // The overlay layers sit directly under max_layer_order, which is 1024: 1023 for the frame
    // rate box and 1022 for the debug lines. The box starts hidden and half transparent, with an
    // alpha of 127.
    EXPECT_EQ(box.transform_2d_reference->value.layer_order, 1023);
    EXPECT_EQ(box.sprite_reference->color.a, 127);
    EXPECT_EQ(box.sprite_reference->visible, 0);
    ASSERT_TRUE(scene.get_debug_lines().is_available());
    auto& lines = scene.get_debug_lines()->value;
    EXPECT_EQ(lines.transform_2d_reference->value.layer_order, 1022);
    EXPECT_EQ(lines.sprite_reference->primitive_type, renderer::Renderer_primitive_type::lines);
    // The behavior is also reachable through a slot shared by the process, which does not own it.
    // clear() deletes the world that holds the behavior, so it has to empty the slot too.
    EXPECT_EQ(world::World_object_behavior_lines::get_instance_place(), lines.behavior.get());
    // Searching from log_start leaves out errors that earlier tests provoked on purpose.
    EXPECT_EQ(test::log_text().find("Error", log_start), std::string::npos);
    scene.clear();
    // No slot may point into a deleted world.
    EXPECT_EQ(world::World_object_behavior_lines::get_instance_place(), nullptr);
}

TEST(Game_basic_root_scene_registry, script_thread_lookups_while_the_main_thread_resets) {
    Test_root_scene scene;
    scene.set_pending_subscene_name("game_play");
    scene.step();
    std::atomic<int> stop{0};
    std::atomic<int> found{0};
    std::thread script([&] {
        while (stop.load() == 0) {
            // The pointer is compared with null and not followed: the main thread may reset the
            // scene right after the lookup and destroy the object. How often the lookup succeeds
            // depends on timing, so the count is not checked.
            if (scene.find_object("data") != nullptr) found.fetch_add(1);
            scene.get_object_map();
        }
    });
    // Each round registers an object, draws a frame and resets, so the registry keeps filling and
    // emptying under the other thread's lookups. The thread is stopped and joined before the final
    // check, and the last reset leaves the map empty.
    for (int i = 0; i < 200; ++i) {
        scene.get_default_object<Data_object>();
        scene.step();
        scene.reset();
    }
    stop.store(1);
    script.join();
    EXPECT_TRUE(scene.get_object_map().empty());
}

// ---- frame step ----

TEST(Game_basic_root_scene_step, the_first_step_inits_switches_and_ends_the_loading_phase_of_the_switch) {
    trace().clear();
    Test_root_scene scene;
    // Makes the test scene begin a loading phase as part of the switch. The first step() then goes
    // through the switch, the start of the phase and its end in one call.
    scene.start_loading_on_change = true;
    scene.set_pending_subscene_name("game_play");
    EXPECT_TRUE(scene.is_ready());
    scene.step();
    // The new sub-scene is not stepped in its switch frame; its loading phase
    // ends at once (worker idle, not loading).
    EXPECT_EQ(trace(), (std::vector<std::string>{"change game_play", "game_play.init", "game_play.init_end"}));
    EXPECT_FALSE(scene.is_loading());
    EXPECT_TRUE(scene.is_ready());
    EXPECT_EQ(scene.get_loading_screen(), nullptr);
    EXPECT_EQ(scene.get_worker().started, 1);
    const std::string log = test::log_text();
    EXPECT_NE(log.find("Game_basic_root_scene init screen size w = 800, h = 480"), std::string::npos);
    EXPECT_NE(log.find("current_subscene_name game_play"), std::string::npos);
    trace().clear();
    // With the switch done and no phase left, the next frame is an ordinary one and the sub-scene
    // gets its first step.
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"game_play.step"}));
}

TEST_F(Started_scene, commands_run_in_arrival_order_and_a_blocked_one_holds_the_queue) {
    scene.add_to_command_queue(command("a"));
    // The first two runs answer false, so "b" stays at the head and command processing ends for
    // that frame, holding back "c". The third run answers true, and "c" follows in the same frame.
    // The sub-scene is stepped in all three frames.
    scene.add_to_command_queue(command("b", {false, false, true}));
    scene.add_to_command_queue(command("c"));
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"a", "b", "game_play.step"}));
    trace().clear();
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"b", "game_play.step"}));
    trace().clear();
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"b", "c", "game_play.step"}));
    EXPECT_EQ(scene.get_command_queue_size(), 0u);
}

TEST_F(Started_scene, a_base_command_never_finishes) {
    // The base class reports itself unfinished on each run, so it stays at the head and "later" is
    // not reached. Both are still queued after three frames. A derived command has to report
    // completion itself to be removed.
    auto base = std::make_shared<game_basic::Game_basic_command_base>();
    scene.add_to_command_queue(base);
    scene.add_to_command_queue(command("later"));
    for (int i = 0; i < 3; ++i) scene.step();
    EXPECT_FALSE(traced("later"));
    EXPECT_EQ(base->root_scene, &scene);
    EXPECT_EQ(scene.get_command_queue_size(), 2u);
}

TEST_F(Started_scene, to_front_runs_before_the_waiting_commands) {
    scene.add_to_command_queue(command("a"));
    scene.add_to_command_queue(command("b"));
    // The second argument puts the command at the head of the queue, ahead of two that arrived
    // earlier.
    scene.add_to_command_queue(command("first"), true);
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"first", "a", "b", "game_play.step"}));
}

TEST_F(Started_scene, at_most_100000_commands_run_in_a_frame) {
    auto counter = std::make_shared<int>(0);
    // One command more than a frame may run. The first step() executes 100000 and leaves 1, the
    // second takes that one, so work beyond the limit is delayed and not lost.
    for (int i = 0; i < 100001; ++i) {
        auto c = std::make_shared<Recording_command>("c");
        c->action = [counter] { ++*counter; };
        scene.add_to_command_queue(c);
    }
    trace().clear();
    // Every recorded command adds an entry, so room for the 100000 of the first frame, with a few
    // to spare, is set aside to avoid repeated growth.
    trace().reserve(100010);
    scene.step();
    EXPECT_EQ(*counter, 100000);
    EXPECT_EQ(scene.get_command_queue_size(), 1u);
    scene.step();
    EXPECT_EQ(*counter, 100001);
    EXPECT_EQ(scene.get_command_queue_size(), 0u);
}

TEST_F(Started_scene, a_command_that_resets_the_scene_ends_command_processing) {
    auto resetting = command("resetting");
    // The command calls reset() through the switch while it is itself being run from the queue.
    // Processing must stop there, because the queue it came from has been emptied along with
    // "dropped".
    resetting->action = [this] { scene.change_subscene_from_name("game_play"); };
    scene.add_to_command_queue(resetting);
    scene.add_to_command_queue(command("dropped"));
    scene.step();
    EXPECT_TRUE(traced("resetting"));
    EXPECT_FALSE(traced("dropped"));
    EXPECT_EQ(scene.get_command_queue_size(), 0u);
    // One reference is left, the one held by this test. The scene kept none after the reset,
    // neither in the queue nor from the run in progress.
    EXPECT_EQ(resetting.use_count(), 1);
}

TEST_F(Started_scene, a_command_queued_by_a_running_command_runs_in_the_same_frame) {
    auto outer = command("outer");
    // The queue is read live and not from a copy taken when the frame began. A command may
    // therefore continue its work through a second one without losing a frame.
    outer->action = [this] { scene.add_to_command_queue(command("inner")); };
    scene.add_to_command_queue(outer);
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"outer", "inner", "game_play.step"}));
}

namespace {

// Stops like the script host: waits for its thread, which queues a command
// and looks an object up just then.
class Joining_object : public game_basic::Game_basic_object_base {
public:
    static const char* get_default_name() { return "mruby"; }
    // The join makes stop() last until the thread has used both the command queue and the
    // registry. If reset() held either lock while calling it, the thread would wait for the lock
    // and reset() for the thread, and neither would go on.
    void stop() override {
        std::thread script([this] {
            root_scene->add_to_command_queue(std::make_shared<Recording_command>("late"));
            root_scene->find_object("data");
        });
        script.join();
        trace().push_back("mruby.stopped");
    }
};

}  // namespace

TEST_F(Started_scene, a_thread_may_queue_while_a_command_or_a_stop_waits_for_it) {
    auto waiting = command("waiting");
    // The same trap for a running command: it waits for a thread that adds to the queue. The scene
    // must let go of the queue lock before it runs a command, or the join would not return.
    waiting->action = [this] {
        std::thread script([this] { scene.add_to_command_queue(command("from_thread")); });
        script.join();
    };
    scene.add_to_command_queue(waiting);
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"waiting", "from_thread", "game_play.step"}));

    scene.get_default_object<Joining_object>();
    // "late" is queued from inside stop(), so finding the queue empty afterwards shows that it is
    // emptied after the objects have been stopped, not merely before.
    scene.reset();
    EXPECT_TRUE(traced("mruby.stopped"));
    // Queued for the scene that went: dropped.
    EXPECT_EQ(scene.get_command_queue_size(), 0u);
}

TEST_F(Started_scene, objects_step_and_sync_in_name_order_when_the_script_frame_is_ready) {
    scene.get_default_object<Sprite_pool_object>();
    scene.get_default_object<Data_object>();
    trace().clear();
    // The script side: raise the flag with its frame done, wait until lowered.
    std::atomic<int> lowered{0};
    // This thread ends only when the flag is lowered, which step() does once it has synced. If it
    // were left up, the join below would hang.
    std::thread script([&] {
        scene.get_frame_handover().raise_frame_ready();
        while (scene.get_frame_handover().is_frame_ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lowered.store(1);
    });
    // The flag must be seen raised before the frame starts; otherwise the step could run before
    // the thread does and skip the sync.
    ASSERT_TRUE(test::wait_for([&] { return scene.get_frame_handover().is_frame_ready(); }));
    scene.step();
    script.join();
    EXPECT_EQ(lowered.load(), 1);
    // The objects are stepped first, then synced, and the sub-scene is stepped after both. Since
    // "sprite_pool" was registered first, the order shown is that of the names.
    EXPECT_EQ(trace(), (std::vector<std::string>{"data.step", "sprite_pool.step", "data.sync", "sprite_pool.sync",
                                                 "game_play.step"}));
}

TEST_F(Started_scene, a_late_script_frame_is_synced_in_a_later_frame) {
    scene.get_default_object<Data_object>();
    trace().clear();
    scene.step();
    // 16 sleeps without the flag: nothing synced, the rest of the frame runs.
    EXPECT_EQ(trace(), (std::vector<std::string>{"data.step", "game_play.step"}));
    EXPECT_FALSE(scene.get_frame_handover().is_frame_ready());
    trace().clear();
    // Raised ahead of the frame, so step() finds it without waiting. It takes the flag down again
    // after the sync, leaving the handover ready for the next script frame.
    scene.get_frame_handover().raise_frame_ready();
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"data.step", "data.sync", "game_play.step"}));
    EXPECT_FALSE(scene.get_frame_handover().is_frame_ready());
}

// Only a job on the script worker can hand a frame over: without one (no
// host, as in the loading states) a drawn frame does not wait for it, and a
// frame handed over meanwhile is synced by the next.
TEST_F(Started_scene, without_a_script_job_a_frame_does_not_wait_for_a_script_frame) {
    scene.get_default_object<Data_object>();
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> unsynced{"data.step", "game_play.step"};
    const std::vector<std::string> synced{"data.step", "data.sync", "game_play.step"};
    // A frame raised 8 ms into the step, well within the frame wait, would
    // be taken by a step that waited. A busy machine may hold this thread
    // past it now and then, or raise too late to tell: such a try shows
    // nothing, and one of a few that does shows it.
    bool shown = false;
    for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
        trace().clear();
        const Clock::time_point start = Clock::now();
        // Written by the thread and read by the test only after join(), which orders the two
        // accesses, so a plain variable is enough.
        Clock::time_point raised;
        std::thread script([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
            raised = Clock::now();
            scene.get_frame_handover().raise_frame_ready();
        });
        scene.step();
        script.join();
        const std::vector<std::string> first = trace();
        // A sync here means the frame was raised before this step() reached its check, as when the
        // main thread was held up. That says nothing about waiting, so the try is repeated. The
        // sync has lowered the flag, and the next try starts level.
        if (first == synced) continue;
        EXPECT_EQ(first, unsynced);
        // What came meanwhile is synced by the next frame.
        trace().clear();
        scene.step();
        EXPECT_EQ(trace(), synced);
        // The try counts only if the frame came within frame_wait of the start. Raised after 8 ms
        // of a 16 ms wait, a waiting step would have taken it; raised after 20 ms, even a waiting
        // step would have missed it.
        shown = raised - start < game_basic::Game_basic_frame_handover::frame_wait;
    }
    EXPECT_TRUE(shown);
}

// The host saw a job that may hand a frame over; once the worker has nothing
// left to run no frame comes, and the drawn frame goes on without waiting
// out its 16 ms: the worker ran out of jobs before the sync, or while it waits.
TEST_F(Started_scene, a_frame_waiting_for_a_script_frame_goes_on_once_the_worker_has_nothing_to_run) {
    scene.get_default_object<Data_object>();
    game_basic::Game_basic_frame_handover& handover = scene.get_frame_handover();
    using Clock = std::chrono::steady_clock;
    handover.set_frame_expected(true);
    // A step that waited out the bound takes at least frame_wait; one that
    // did not may still take as long on a busy machine now and then, so the
    // steps are tried a few times: one within the bound shows it.
    const auto one_step_within_the_bound = [&](const std::function<void()>& before,
                                               const std::function<void()>& after) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            before();
            trace().clear();
            const Clock::time_point start = Clock::now();
            scene.step();
            const Clock::duration waited = Clock::now() - start;
            // after() runs before the time is judged, so a successful try cleans up as well. In
            // the second use it joins the worker thread, which must not be left running when the
            // function returns.
            after();
            if (waited < handover.frame_wait) return true;
        }
        return false;
    };
    // The first case: a frame is expected but the worker has nothing to run before the step
    // begins, so there is nothing to wait for. The trace checked below belongs to the try that
    // succeeded and shows no sync.
    handover.set_worker_busy(false);
    EXPECT_TRUE(one_step_within_the_bound([] {}, [] {}));
    EXPECT_EQ(trace(), (std::vector<std::string>{"data.step", "game_play.step"}));

    std::atomic<int> stepped{0};
    std::thread worker;
    EXPECT_TRUE(one_step_within_the_bound(
        [&] {
            handover.set_worker_busy(true);
            stepped.store(0);
            // The second case: the worker counts as busy when the step begins and runs out of jobs
            // about 1 ms later, while the step may be waiting. Assigning a new thread is allowed
            // because after() joined the previous one; assigning over a running thread ends the
            // process.
            worker = std::thread([&] {
                while (stepped.load() == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    handover.set_worker_busy(false);
                }
            });
        },
        [&] {
            stepped.store(1);
            worker.join();
        }));
    // A busy worker's frame handed over is taken as ever.
    handover.set_worker_busy(true);
    handover.raise_frame_ready();
    trace().clear();
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"data.step", "data.sync", "game_play.step"}));
    handover.set_frame_expected(false);
    handover.set_worker_busy(false);
}

// With a script host registered its thread reads the script world during its
// frame: a resize reaches that world only inside the sync window.
TEST_F(Started_scene, the_script_world_viewport_changes_only_in_the_sync_window) {
    // It is the registration under the name "mruby" that counts as having a script host, so a
    // plain base object will do.
    scene.set_to_object_map("mruby", std::make_shared<game_basic::Game_basic_object_base>());
    scene.set_viewport(480, 800);
    // The first world belongs to the main thread and is fitted at once. The scale is the smaller
    // of 800 / 480 and 480 / 800, which is 0.6, so the width becomes 480 * 0.6 = 288. The second
    // world still has its old logical width of 800.
    EXPECT_EQ(scene.get_first_world()->viewports["default"].width, 288u);
    EXPECT_EQ(scene.get_second_world()->viewports["default"].logical_width, 800u);
    scene.step();  // no script frame ready: still the old one
    EXPECT_EQ(scene.get_second_world()->viewports["default"].logical_width, 800u);
    // With a frame handed over, the next step() opens the sync window and applies the size that
    // was kept back. The x of 256 is half of the 800 - 288 left over.
    scene.get_frame_handover().raise_frame_ready();
    scene.step();
    const world::World_viewport& v = scene.get_second_world()->viewports["default"];
    EXPECT_EQ(v.width, 288u);
    EXPECT_EQ(v.x, 256u);
    EXPECT_EQ(v.logical_width, 480u);
    EXPECT_EQ(v.logical_height, 800u);
}

TEST_F(Started_scene, a_busy_worker_runs_only_the_loading_step) {
    scene.get_default_object<Data_object>();
    scene.add_to_command_queue(command("waits"));
    Gate_job gate;
    scene.get_worker().add_job_to_queue(&gate);
    // A script frame is waiting too, to show that a loading frame leaves it alone: the flag is
    // still raised after the step.
    scene.get_frame_handover().raise_frame_ready();
    trace().clear();
    framework::Event_touch touch;
    scene.touch_down(touch);
    scene.step();
    EXPECT_EQ(trace(), (std::vector<std::string>{"game_play.touch_down", "game_play.loading_step"}));
    // The loading screen's frames need not wait for the window; the game's do.
    EXPECT_TRUE(scene.base_renderer.droppable);
    // Not loading: the touch is still queued for the script world.
    game_basic::Game_basic_root_scene::Event event;
    EXPECT_TRUE(scene.take_touch_event(event));
    EXPECT_TRUE(scene.get_frame_handover().is_frame_ready());
    gate.open.store(1);
    // Frames go on while the gated job finishes. The job refers to the local gate, so the test
    // must see it ended before returning.
    ASSERT_TRUE(test::wait_for([&] {
        scene.step();
        return gate.ended.load() != 0;
    }));
    trace().clear();
    scene.step();
    // Nothing was lost while the worker was busy: the queued command, the objects' step, the sync
    // of the waiting script frame and the sub-scene's step come together in the first game frame.
    EXPECT_EQ(trace(), (std::vector<std::string>{"waits", "data.step", "data.sync", "game_play.step"}));
    EXPECT_FALSE(scene.base_renderer.droppable);
}

TEST_F(Started_scene, touches_queue_in_arrival_order_and_loading_drops_touches_and_keys) {
    framework::Event_touch down;
    down.phase = framework::Event_touch::Phase::Down;
    // The x values 1, 2 and 3 serve as marks to recognise the touches by when they are taken from
    // the queue.
    down.x = 1;
    framework::Event_touch move;
    move.phase = framework::Event_touch::Phase::Move;
    move.x = 2;
    framework::Event_touch up;
    up.phase = framework::Event_touch::Phase::Up;
    up.x = 3;
    scene.touch_down(down);
    scene.touch_move(move);
    scene.touch_up(up);
    framework::Event_keyboard key;
    scene.key_down(key);
    scene.key_up(key);
    EXPECT_EQ(trace(), (std::vector<std::string>{"game_play.touch_down", "game_play.touch_move", "game_play.touch_up",
                                                 "game_play.key_down", "game_play.key_up"}));
    game_basic::Game_basic_root_scene::Event event;
    for (int x = 1; x <= 3; ++x) {
        ASSERT_TRUE(scene.take_touch_event(event));
        EXPECT_EQ(event.touch.x, x);
        EXPECT_EQ(event.kind, 1);
        EXPECT_EQ(event.key.kind, 1);
        EXPECT_EQ(event.key.phase, 0);
        EXPECT_EQ(event.key.key, 0);
    }
    // Three touches and two keys were sent, and the queue is empty after three events. Keys reach
    // the sub-scene directly and do not enter this queue.
    EXPECT_FALSE(scene.take_touch_event(event));

    trace().clear();
    scene.start_loading_phase();
    // The sub-scene is held in its loading state along with the phase. Input is then dropped on
    // both paths, neither passed to the sub-scene nor queued for later.
    subscene()->loading.store(1);
    scene.touch_down(down);
    scene.key_down(key);
    EXPECT_TRUE(trace().empty());
    EXPECT_FALSE(scene.take_touch_event(event));
}

TEST(Game_basic_root_scene_step, a_touch_before_the_worlds_exist_reaches_the_sub_scene_only) {
    trace().clear();
    Test_root_scene scene;
    // The sub-scene is installed directly, without a reset, so no worlds exist. The touch can
    // still be passed on, but there is no script world to queue it for, and taking an event gives
    // false.
    scene.set_subscene(new Recording_subscene("early"));
    framework::Event_touch touch;
    scene.touch_down(touch);
    EXPECT_TRUE(traced("early.touch_down"));
    game_basic::Game_basic_root_scene::Event event;
    EXPECT_FALSE(scene.take_touch_event(event));
}

TEST_F(Started_scene, a_loading_phase_ends_when_the_worker_is_idle_and_the_sub_scene_done) {
    // The worker has no job here, so the sub-scene's own flag is what keeps the phase open. Once
    // it is lowered, the next step() calls init_end, removes the loading screen and makes the
    // scene ready.
    subscene()->loading.store(1);
    scene.start_loading_phase();
    EXPECT_TRUE(scene.is_loading());
    EXPECT_FALSE(scene.is_ready());
    ASSERT_NE(scene.get_loading_screen(), nullptr);
    scene.step();
    EXPECT_TRUE(scene.is_loading());
    EXPECT_FALSE(scene.is_ready());
    EXPECT_FALSE(traced("game_play.init_end"));
    subscene()->loading.store(0);
    scene.step();
    EXPECT_TRUE(traced("game_play.init_end"));
    EXPECT_FALSE(scene.is_loading());
    EXPECT_TRUE(scene.is_ready());
    EXPECT_EQ(scene.get_loading_screen(), nullptr);
}

TEST_F(Started_scene, a_phase_begun_inside_init_end_keeps_the_scene_loading) {
    int phases = 0;
    subscene()->on_init_end = [&] {
        // Only the first call begins another phase; beginning one on each call would keep the
        // scene loading for good. The scene must not mark itself ready after init_end without
        // regard to a phase started within it.
        if (++phases == 1) scene.start_loading_phase();
    };
    scene.start_loading_phase();
    scene.step();
    EXPECT_EQ(phases, 1);
    EXPECT_TRUE(scene.is_loading());
    EXPECT_FALSE(scene.is_ready());
    scene.step();
    EXPECT_EQ(phases, 2);
    EXPECT_FALSE(scene.is_loading());
    EXPECT_TRUE(scene.is_ready());
}

TEST_F(Started_scene, main_thread_functions_run_in_order_outside_the_queue_lock) {
    std::vector<int> order;
    size_t size_seen = 0;
    scene.get_job_queue().add_job([&] {
        order.push_back(1);
        // Counted until it has returned.
        size_seen = scene.get_job_queue().size();
        // Added while the first function runs, this goes behind the second, which was already
        // waiting, and hence records 3. It still runs in the same step().
        scene.get_job_queue().add_job([&] { order.push_back(3); });
    });
    scene.get_job_queue().add_job([&] {
        order.push_back(2);
        // Another thread can queue while a function runs, and is not held.
        std::thread other([&] { scene.get_job_queue().add_job([&] { order.push_back(4); }); });
        other.join();
    });
    scene.step();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    // The size was read inside the first function: that one, still counted, plus the second one
    // waiting makes 2. The third had not been added yet.
    EXPECT_EQ(size_seen, 2u);
    EXPECT_EQ(scene.get_job_queue().size(), 0u);
}

TEST_F(Started_scene, a_main_thread_function_may_switch_the_sub_scene) {
    scene.get_default_object<Data_object>();
    // The switch resets the scene from within the run of main-thread functions. The rest of that
    // step() has to cope with an object map emptied under it and with new worlds.
    scene.get_job_queue().add_job([this] { scene.change_subscene_from_name("game_play"); });
    scene.step();
    EXPECT_TRUE(traced("data.stop"));
    EXPECT_TRUE(traced("change game_play"));
    EXPECT_TRUE(scene.get_object_map().empty());
}

TEST_F(Started_scene, logs_flush_only_after_more_than_1000_ms) {
    game_basic::Game_basic_log& log = scene.get_user_log();
    log.file_names = {"log/log_user_0.txt", "log/log_user_1.txt"};
    log.rotate();
    log.handler.log(system::Log_type::Info, "hello");
    struct Case {
        uint32_t tick;
        bool flushed;
    };
    // The last flush was at 0: 1000 exactly does not flush.
    const Case cases[] = {{999, false}, {1000, false}, {1001, true}};
    for (const Case& c : cases) {
        // The test scene takes its time from this field, so the boundary is hit exactly and
        // without sleeping. The text stays buffered until a flush, which is why reading the file
        // shows whether one happened.
        scene.ticks = c.tick;
        scene.step();
        EXPECT_EQ(test::read_file("log/log_user_0.txt").find("hello") != std::string::npos, c.flushed) << c.tick;
    }
    EXPECT_EQ(scene.get_last_log_flush(), 1001u);
    // The difference is unsigned: a counter that wrapped still flushes.
    scene.set_last_log_flush(0xFFFFFF00u);
    // 0xFFFFFF00 is 256 short of wrapping round, so the elapsed time is 256 + 1000 = 1256 ms,
    // above the limit. The new flush time is then recorded as 1000.
    scene.ticks = 1000;
    scene.step();
    EXPECT_EQ(scene.get_last_log_flush(), 1000u);
}

// ---- viewport fitting ----

TEST(Game_basic_root_scene_viewport, fits_the_virtual_screen_letter_boxed) {
    struct Case {
        uint32_t window_w, window_h, virtual_w, virtual_h;
        uint32_t x, y, w, h;
    };
    // The scale is the smaller of the two side ratios, and the space left over is halved. 800 x
    // 450 in 800 x 480 gives scale 1 and y = 30 / 2 = 15. 800 x 450 in 1280 x 720 gives 1.6 and no
    // border. In the last row the one spare pixel halves to 0.
    const Case cases[] = {
        {800, 480, 800, 450, 0, 15, 800, 450},
        {800, 480, 480, 800, 256, 0, 288, 480},
        {1280, 720, 800, 450, 0, 0, 1280, 720},
        {801, 480, 800, 480, 0, 0, 800, 480},
    };
    for (const Case& c : cases) {
        Test_root_scene scene(c.window_w, c.window_h);
        scene.reset();
        // Shown before: fitting hides the frame-rate box again.
        scene.get_frame_rate_box()->value.sprite_reference->visible = 1;
        scene.set_viewport(c.virtual_w, c.virtual_h);
        const std::string label = std::to_string(c.virtual_w) + "x" + std::to_string(c.virtual_h) + " in " +
                                  std::to_string(c.window_w) + "x" + std::to_string(c.window_h);
        // No script host is registered in this test, so the second world is fitted immediately
        // along with the first.
        for (world::World_scene* w : {scene.get_first_world(), scene.get_second_world()}) {
            const world::World_viewport& v = w->viewports["default"];
            EXPECT_EQ(v.x, c.x) << label;
            EXPECT_EQ(v.y, c.y) << label;
            EXPECT_EQ(v.width, c.w) << label;
            EXPECT_EQ(v.height, c.h) << label;
            EXPECT_EQ(v.logical_width, c.virtual_w) << label;
            EXPECT_EQ(v.logical_height, c.virtual_h) << label;
            // The diagonal of the matrix holds the scale from virtual units to window pixels. For
            // 480 x 800 in 800 x 480 that is 288 / 480 = 0.6 across and 480 / 800 = 0.6 up.
            EXPECT_FLOAT_EQ(v.view_matrix.m[0], static_cast<float>(c.w) / static_cast<float>(c.virtual_w)) << label;
            EXPECT_FLOAT_EQ(v.view_matrix.m[5], static_cast<float>(c.h) / static_cast<float>(c.virtual_h)) << label;
            EXPECT_EQ(v.view_matrix.m[10], 1.0f);
            EXPECT_EQ(v.view_matrix.m[15], 1.0f);
            EXPECT_EQ(v.view_matrix.m[3], 0.0f);
            EXPECT_EQ(v.view_matrix.m[1], 0.0f);
        }
        EXPECT_EQ(scene.get_virtual_screen_width(), c.virtual_w);
        EXPECT_EQ(scene.get_virtual_screen_height_float(), static_cast<float>(c.virtual_h));
        const auto& t = scene.get_frame_rate_box()->value.transform_2d_reference->value;
        // The frame rate box is placed 10 units in from the left and top edges, with the origin in
        // the centre. For a virtual size of 800 x 450 that is x = -390 and y = 215.
        EXPECT_EQ(t.x, 10.0f - static_cast<float>(c.virtual_w) / 2.0f);
        EXPECT_EQ(t.y, static_cast<float>(c.virtual_h) / 2.0f - 10.0f);
        EXPECT_EQ(scene.get_frame_rate_box()->value.sprite_reference->visible, 0);
        EXPECT_EQ(scene.base_renderer.get_clear_color().r, 0.0f);
        EXPECT_EQ(scene.base_renderer.get_clear_color().a, 1.0f);
        const std::string log = test::log_text();
        EXPECT_NE(log.find("Game_basic_root_scene::set_viewport " + std::to_string(c.virtual_w) + ", " +
                           std::to_string(c.virtual_h) + ", " + std::to_string(c.window_w) + ", " +
                           std::to_string(c.window_h)),
                  std::string::npos);
    }
}

TEST(Game_basic_root_scene_viewport, a_zero_or_negative_size_falls_back_to_800_by_450) {
    // The parameters are unsigned, so -5 arrives as a huge number and has to be recognised as
    // negative. The warning prints the unsigned form, which the expected text builds in the same
    // way.
    const unsigned int sizes[][2] = {{0, 450}, {800, 0}, {0, 0}, {static_cast<unsigned int>(-5), 450}};
    for (const auto& size : sizes) {
        Test_root_scene scene(800, 480);
        scene.reset();
        scene.set_viewport(size[0], size[1]);
        const world::World_viewport& v = scene.get_first_world()->viewports["default"];
        EXPECT_EQ(v.width, 800u);
        EXPECT_EQ(v.height, 450u);
        EXPECT_EQ(v.y, 15u);
        // A zero size would make the scale a division by zero. The fallback is applied before the
        // matrix is computed, so its entries stay finite.
        EXPECT_TRUE(std::isfinite(v.view_matrix.m[0]));
        EXPECT_TRUE(std::isfinite(v.view_matrix.m[5]));
        EXPECT_EQ(scene.get_virtual_screen_width(), 800u);
        EXPECT_EQ(scene.get_virtual_screen_height(), 450u);
        EXPECT_NE(test::log_text().find("Warn : Game_basic_root_scene::set_viewport invalid size " +
                                        std::to_string(size[0]) + ", " + std::to_string(size[1])),
                  std::string::npos);
    }
}

TEST(Game_basic_root_scene_viewport, a_window_without_height_gives_an_empty_viewport_not_nan) {
    Test_root_scene scene(800, 0);
    scene.reset();
    scene.set_viewport(800, 450);
    const world::World_viewport& v = scene.get_first_world()->viewports["default"];
    // A height of 0 makes the scale 0 and the viewport empty in both directions, although the
    // window is 800 wide. The matrix then holds finite values, not the result of dividing by that
    // scale.
    EXPECT_EQ(v.width, 0u);
    EXPECT_EQ(v.height, 0u);
    EXPECT_TRUE(std::isfinite(v.view_matrix.m[0]));
}

TEST_F(Started_scene, window_resize_fits_again_and_marks_a_restore) {
    scene.set_viewport(800, 450);
    // The renderer learns the new size first, since the fit is made against its screen. The
    // virtual size of 800 x 450 is remembered from before: the scale is 480 / 800 = 0.6, giving
    // 480 x 270.
    scene.base_renderer.set_screen_size(renderer::Renderer_base::Screen_size(480, 800));
    scene.window_resize(480, 800);
    EXPECT_TRUE(scene.is_restore_pending());
    EXPECT_EQ(scene.base_renderer.get_viewport().width, 480u);
    const world::World_viewport& v = scene.get_first_world()->viewports["default"];
    EXPECT_EQ(v.width, 480u);
    EXPECT_EQ(v.height, 270u);
    EXPECT_TRUE(traced("game_play.window_resize 480 800"));
    trace().clear();
    // The restore runs in the frame step, starts a loading phase of its own,
    // and with nothing to rebuild that phase ends in the next frame.
    scene.step();
    EXPECT_FALSE(scene.is_restore_pending());
    EXPECT_TRUE(scene.is_loading());
    EXPECT_NE(test::log_text().find("Game_basic_root_scene restore screen size w = 480, h = 800"), std::string::npos);
    scene.step();
    EXPECT_FALSE(scene.is_loading());
    EXPECT_TRUE(traced("game_play.init_end"));
}

// ---- restore jobs ----

namespace {

// A device resource that counts its calls; it leaves the registry when destroyed.
class Counting_restorable : public system::Restorable {
public:
    // The resource enters itself in the registry and leaves it in its destructor, so the registry
    // must outlive it. In these tests the scene belongs to the fixture and is destroyed after the
    // test's locals.
    explicit Counting_restorable(renderer::Renderer_resources* registry) : registry(registry) {
        registry->insert(this);
    }
    ~Counting_restorable() override { registry->erase(this); }
    int clear() override {
        ++clears;
        return 1;
    }
    int restore_data() override {
        ++datas;
        return 1;
    }
    int restore_device() override {
        ++devices;
        // This mark is what restore_only_need() goes by: a resource that has it set is passed
        // over.
        restored = 1;
        return 1;
    }
    renderer::Renderer_resources* registry;
    // Atomic, because restore work goes through the worker's queue while the test reads the counts
    // from its own thread.
    std::atomic<int> clears{0}, datas{0}, devices{0};
};

void step_until_loaded(Test_root_scene& scene) {
    // The condition itself draws the frames: a loading phase ends inside step(), so merely waiting
    // for the flag would not get anywhere.
    ASSERT_TRUE(test::wait_for([&] {
        scene.step();
        return !scene.is_loading();
    }));
}

}  // namespace

TEST_F(Started_scene, restore_clears_and_rebuilds_every_resource_and_restore_only_need_the_missing) {
    renderer::Renderer_resources& registry = scene.base_renderer.get_renderer_resources();
    Counting_restorable a(&registry), b(&registry);
    // "b" is marked as already restored and "a" is not, so the first call rebuilds "a" alone and
    // clears neither. restore() then clears both and rebuilds both, which makes two data restores
    // for "a" and one device restore for "b".
    b.restored = 1;
    scene.restore_only_need();
    EXPECT_TRUE(scene.is_loading());
    step_until_loaded(scene);
    EXPECT_EQ(a.clears.load(), 0);
    EXPECT_EQ(a.devices.load(), 1);
    EXPECT_EQ(b.datas.load(), 0);
    EXPECT_TRUE(scene.get_restore_job_pool().empty());

    scene.restore();
    step_until_loaded(scene);
    EXPECT_EQ(a.clears.load(), 1);
    EXPECT_EQ(b.clears.load(), 1);
    EXPECT_EQ(a.datas.load(), 2);
    EXPECT_EQ(b.devices.load(), 1);
    EXPECT_TRUE(scene.get_restore_job_pool().empty());
    const std::string log = test::log_text();
    EXPECT_NE(log.find("Game_basic_root_scene restore_only_need"), std::string::npos);
    EXPECT_NE(log.find("Game_basic_root_scene restore_only_need screen size w = 800, h = 480"), std::string::npos);
    EXPECT_NE(log.find("Game_basic_root_scene restore\n"), std::string::npos);
}

TEST_F(Started_scene, a_resource_dropped_while_its_restore_job_waits_is_not_touched) {
    renderer::Renderer_resources& registry = scene.base_renderer.get_renderer_resources();
    Gate_job gate;
    // The gated job sits ahead of the restore jobs, so they are still waiting when the resource is
    // deleted. Its destructor takes it out of the registry, and its waiting jobs must not reach
    // the freed object.
    scene.get_worker().add_job_to_queue(&gate);
    auto* dropped = new Counting_restorable(&registry);
    Counting_restorable kept(&registry);
    scene.restore_only_need();
    // A second restore while the first one's jobs wait keeps their slots.
    scene.restore_only_need();
    delete dropped;
    gate.open.store(1);
    step_until_loaded(scene);
    // Nothing had been rebuilt when the second call came, so "kept" was still missing and received
    // a second job. Both run after the gate opens, hence 2.
    EXPECT_EQ(kept.devices.load(), 2);
    EXPECT_TRUE(scene.get_restore_job_pool().empty());
}

TEST_F(Started_scene, restore_only_need_with_everything_restored_still_runs_a_short_phase) {
    renderer::Renderer_resources& registry = scene.base_renderer.get_renderer_resources();
    Counting_restorable done(&registry);
    done.restored = 1;
    scene.restore_only_need();
    EXPECT_TRUE(scene.is_loading());
    EXPECT_FALSE(scene.is_ready());
    // No resource needs work, yet the call starts a phase, so callers can wait for its end in the
    // same way whether or not there was something to rebuild. One step() is enough to finish it.
    scene.step();
    EXPECT_FALSE(scene.is_loading());
    EXPECT_EQ(done.datas.load(), 0);
}

// ---- loading screen and loader command ----

TEST_F(Started_scene, the_loading_screen_shows_half_with_no_job_and_the_share_of_jobs_done) {
    game_basic::Game_basic_loading_default screen;
    screen.init(&scene);
    // A fresh worker: nothing ever queued.
    Test_root_scene fresh;
    fresh.reset();
    game_basic::Game_basic_loading_default empty_screen;
    empty_screen.init(&fresh);
    // With no job added the share done would be 0 / 0, so the screen shows a half instead.
    EXPECT_EQ(empty_screen.get_progress(), 0.5f);

    // Three jobs added, one completed, the running one half done.
    Gate_job quick;
    quick.open.store(1);
    scene.get_worker().add_job_to_queue(&quick);
    // Completion is noticed through poll(), which step() is not calling here. Waiting for it
    // before adding the slow jobs fixes the number of completed jobs at one.
    ASSERT_TRUE(test::wait_for([&] {
        scene.get_worker().poll();
        return quick.ended.load() != 0;
    }));
    Gate_job slow1, slow2;
    scene.get_worker().add_job_to_queue(&slow1);
    scene.get_worker().add_job_to_queue(&slow2);
    scene.set_job_progress(0.5f);
    // One finished job plus half of the running one, out of three added: 1.5 / 3 = 0.5.
    EXPECT_FLOAT_EQ(screen.get_progress(), 0.5f);
    screen.step();
    const auto& fill = screen.bar_fill->value.transform_2d_reference->value;
    // The fill is centred on its x, so it must move right as it widens to keep its left end
    // roughly in place. At 0.5 it lies at -197 with a width of 397; at 0 it starts at -394 with no
    // width.
    EXPECT_FLOAT_EQ(fill.x, (400.0f - 6.0f) * 0.5f + (6.0f - 400.0f));
    EXPECT_FLOAT_EQ(fill.scale_x, 0.5f * 794.0f);
    EXPECT_FLOAT_EQ(fill.scale_y, 12.0f);
    // The slow jobs are local objects still known to the worker, so both gates are opened and the
    // worker is left to become idle before they go out of scope.
    slow1.open.store(1);
    slow2.open.store(1);
    ASSERT_TRUE(test::wait_for([&] {
        scene.get_worker().poll();
        return scene.get_worker().is_idle();
    }));
}

TEST_F(Started_scene, the_loading_screen_builds_its_bar_and_a_second_init_replaces_it) {
    game_basic::Game_basic_loading_default screen;
    screen.init(&scene);
    const auto& frame = screen.bar_frame->value.transform_2d_reference->value;
    EXPECT_EQ(frame.scale_x, 798.0f);
    EXPECT_EQ(frame.scale_y, 16.0f);
    // Frame, inside and fill lie on layers 1, 2 and 3, each narrower than the one below: 798, 796
    // and at most 794. The rim that stays uncovered is what makes the border visible.
    EXPECT_EQ(frame.layer_order, 1);
    const auto& inside = screen.bar_inside->value.transform_2d_reference->value;
    EXPECT_EQ(inside.scale_x, 796.0f);
    EXPECT_EQ(inside.layer_order, 2);
    const auto& fill = screen.bar_fill->value.transform_2d_reference->value;
    EXPECT_EQ(fill.x, 6.0f - 400.0f);
    EXPECT_EQ(fill.scale_x, 0.0f);
    EXPECT_EQ(fill.layer_order, 3);
    EXPECT_EQ(screen.background->value.sprite_reference->color.a, 255);
    const uint32_t live = screen.get_world()->object_tree.pool.live_count();
    screen.init(&scene);
    // An unchanged number of live objects shows that the second init() released the first bar
    // before or while building the new one, so repeated loading phases do not pile up objects.
    EXPECT_EQ(screen.get_world()->object_tree.pool.live_count(), live);
}

TEST_F(Started_scene, the_loader_command_starts_project_loading_and_ends_its_phase_in_the_same_frame) {
    auto loader = std::make_shared<game_basic::Game_basic_command_loader>();
    scene.add_to_command_queue(loader);
    scene.step();
    // The command starts the project loading and a phase with it. The sub-scene is still stepped
    // in that frame, and since the worker is idle and the sub-scene not loading, the phase ends
    // before step() returns.
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"game_play.start_project_loading", "game_play.step", "game_play.init_end"}));
    EXPECT_FALSE(scene.is_loading());
    EXPECT_TRUE(scene.is_ready());
    // The creator learns that it ran from the count.
    EXPECT_EQ(loader.use_count(), 1);
}
