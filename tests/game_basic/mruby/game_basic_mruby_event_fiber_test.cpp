#include "game_basic/mruby/game_basic_mruby_event_fiber.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/variable.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "game_basic/mruby/host_fixture.h"
#include "system/allocation_monitor.h"
#include "world/world_object_generator.h"

namespace zlt::test {
namespace {

using game_basic::Game_basic_mruby_event_fiber;
using game_basic::Game_basic_mruby_method;
using game_basic::Game_basic_mruby_protect;
using Host = game_basic::Game_basic_object_mruby;

// A script-world object that, each step while $fire is truthy, starts its
// handler ($handlers[index]) as an event fiber, as a sprite's on_step does;
// or, in proc mode, calls it directly, as a command list calls its Procs.
class Firing_behavior : public world::World_object_behavior_base {
public:
    Firing_behavior(Host* host, int index, bool direct) : host(host), index(index), direct(direct) {}
    void on_step() override {
        mrb_state* mrb = host->get_mrb();
        if (!mrb_test(mrb_gv_get(mrb, mrb_intern_lit(mrb, "$fire")))) return;
        mrb_value handlers = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$handlers"));
        if (!mrb_array_p(handlers)) return;
        mrb_value handler = mrb_ary_ref(mrb, handlers, index);
        if (direct) {
            Game_basic_mruby_protect::funcall(*host, handler, "call", 0, nullptr);
            return;
        }
        mrb_value argument = mrb_fixnum_value(index);
        auto ends = end_count;
        Game_basic_mruby_event_fiber::start(*host, handler, &argument, 1, [ends] { ++*ends; });
    }
    Host* host;
    int index;
    bool direct;
    std::shared_ptr<int> end_count = std::make_shared<int>(0);
};

std::vector<world::World_scene::Reference>& spawned() {
    static std::vector<world::World_scene::Reference> objects;
    return objects;
}

// TestWorld.spawn(count, direct): that many firing objects, handler i for object i.
mrb_value world_spawn(mrb_state* mrb, mrb_value self) {
    mrb_int count = 0;
    mrb_bool direct = FALSE;
    mrb_get_args(mrb, "i|b", &count, &direct);
    Host* host = Host::from(mrb);
    auto* generator = host->root_scene->get_second_object_generator();
    for (mrb_int i = 0; i < count; ++i) {
        world::World_scene::Reference made =
            generator->new_item_box_sprite_color(graphics::Rect<float>(0, 0, 4, 4), graphics::Color<unsigned char>());
        made->value.set_behavior(boost::shared_ptr<world::World_object_behavior_base>(
            new Firing_behavior(host, static_cast<int>(i), direct != FALSE)));
        host->root_scene->get_second_world()->default_space->root->add_child(made);
        spawned().push_back(made);
    }
    return self;
}

// TestWorld.destroy_all: marks every spawned object; the world's destroy pass frees them.
mrb_value world_destroy_all(mrb_state*, mrb_value self) {
    for (auto& object : spawned())
        if (object.is_available() && !object->value.is_destroyed()) object->value.destroy();
    spawned().clear();
    return self;
}

// TestBlock.frame: frames handed over so far.
mrb_value frame_count(mrb_state* mrb, mrb_value) {
    return mrb_fixnum_value(static_cast<mrb_int>(Host::from(mrb)->get_frame_count()));
}

const Game_basic_mruby_method world_methods[] = {
    Game_basic_mruby_method::row<world_spawn>("TestWorld", "spawn", host_fixture::class_method,
                                              MRB_ARGS_REQ(1) | MRB_ARGS_OPT(1), host_fixture::script),
    Game_basic_mruby_method::row<world_destroy_all>("TestWorld", "destroy_all", host_fixture::class_method,
                                                    MRB_ARGS_NONE(), host_fixture::script),
    Game_basic_mruby_method::row<frame_count>("TestBlock", "frame", host_fixture::class_method, MRB_ARGS_NONE(),
                                              host_fixture::script),
};

class Event_fiber_test : public Host_fixture {
protected:
    void SetUp() override {
        Host_fixture::SetUp();
        spawned().clear();
        ASSERT_TRUE(Game_basic_mruby_protect::call(*host, "test world", [this] {
            mrb_define_class(host->get_mrb(), "TestWorld", host->get_mrb()->object_class);
            Game_basic_mruby_method::define(host->get_mrb(), world_methods);
        }));
        load_library_and_wrap();
    }

    // Starts `handler` (a Ruby expression) as an event fiber from a job, as
    // an event site would; the end action counts into `ends`.
    void start(const std::string& handler, std::shared_ptr<std::atomic<int>> ends) {
        ASSERT_TRUE(run("$started = (" + handler + ")"));
        Host* h = host;
        host->add_callback([h, ends] {
            mrb_state* mrb = h->get_mrb();
            mrb_value handler_value = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$started"));
            Game_basic_mruby_event_fiber::start(*h, handler_value, nullptr, 0, [ends] { ++*ends; });
        });
        ASSERT_TRUE(drain());
    }

    uint64_t script_frames() { return host->get_frame_count(); }
    bool script_frames_pass(uint64_t count) {
        const uint64_t until = script_frames() + count;
        return frames_until([&] { return script_frames() >= until; });
    }
};

TEST_F(Event_fiber_test, TheEndActionRunsWhenTheHandlerHasEnded) {
    auto ends = std::make_shared<std::atomic<int>>(0);
    start("proc { Fiber.yield; $at = [TestBlock.frame]; Fiber.yield; $at << TestBlock.frame; Fiber.yield; "
          "$at << TestBlock.frame }",
          ends);
    EXPECT_EQ(*ends, 0);
    ASSERT_TRUE(frames_until([&] { return *ends == 1; }, 200));
    const std::string at = query("(1...$at.size).map { |i| $at[i] - $at[i - 1] }");
    EXPECT_EQ(at, "[1, 1]") << query("$at");
    ASSERT_TRUE(script_frames_pass(3));
    EXPECT_EQ(*ends, 1);
    EXPECT_EQ(query("ZoltaCommonTable[:fiber_mode]"), "0");
}

TEST_F(Event_fiber_test, ABlockingHandlerAmongOthersEndsOnceAndCostsThemNoTurn) {
    auto blocking_ends = std::make_shared<std::atomic<int>>(0);
    auto other_ends = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(run("$turns = 0"));
    start("proc { TestBlock.frames(4); $blocked_done = TestBlock.depth }", blocking_ends);
    start("proc { 6.times { $turns += 1; Fiber.yield } }", other_ends);
    ASSERT_TRUE(frames_until([&] { return *blocking_ends == 1 && *other_ends == 1; }, 500));
    ASSERT_TRUE(script_frames_pass(3));
    EXPECT_EQ(*blocking_ends, 1);
    EXPECT_EQ(*other_ends, 1);
    EXPECT_EQ(query("$turns"), "6");
    EXPECT_TRUE(host->get_error_text().empty()) << host->get_error_text();
}

TEST_F(Event_fiber_test, FibersMadeInANestedFrameGetOneTurnPerLaterFrame) {
    auto ends = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(run("$log = []"));
    // The blocking one waits 30 frames; meanwhile it makes another fiber,
    // which logs the frame of each of its turns.
    start("proc { TestBlock.frames(2); "
          "ZoltaCommonFiber.new(proc { Fiber.yield; 12.times { $log << TestBlock.frame; Fiber.yield } }, 0, []); "
          "TestBlock.frames(30) }",
          ends);
    ASSERT_TRUE(frames_until([&] { return *ends == 1; }, 1000));
    const std::string steps = query("(1...$log.size).map { |i| $log[i] - $log[i - 1] }.uniq");
    EXPECT_EQ(steps, "[1]") << query("$log");
    EXPECT_EQ(query("$log.size"), "12");
}

TEST_F(Event_fiber_test, OneFibersErrorCostsTheOthersNoTurnAndIsReportedOnce) {
    auto failing = std::make_shared<std::atomic<int>>(0);
    auto steady = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(run("$steady = 0"));
    start("proc { Fiber.yield; raise 'fiber failed' }", failing);
    start("proc { 4.times { Fiber.yield; $steady += 1 } }", steady);
    ASSERT_TRUE(frames_until([&] { return *steady == 1; }, 200));
    EXPECT_EQ(query("$steady"), "4");
    EXPECT_EQ(*failing, 0);
    size_t reports = 0;
    for (size_t at = host->get_error_text().find("fiber failed"); at != std::string::npos;
         at = host->get_error_text().find("fiber failed", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << host->get_error_text();
}

// Its end action can never run: it leaves the int call-back table.
TEST_F(Event_fiber_test, AHandlerRaisingInItsFirstRunKeepsNoEndAction) {
    auto counts = std::make_shared<std::vector<size_t>>();
    Host* h = host;
    auto count = [&] {
        host->add_callback([h, counts] { counts->push_back(h->get_int_callback_count()); });
        ASSERT_TRUE(drain());
    };
    count();
    auto ends = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 3; ++i) start("proc { raise 'first run' }", ends);
    count();
    ASSERT_EQ(counts->size(), 2u);
    EXPECT_EQ((*counts)[1], (*counts)[0]);
    EXPECT_EQ(*ends, 0);
    EXPECT_NE(host->get_error_text().find("first run"), std::string::npos);
}

TEST_F(Event_fiber_test, HandlersFiredInTheSpriteStepThatBlockAndDestroyStayClean) {
    // Each object fires every frame; each handler blocks, then destroys the
    // objects: a frame nested inside the world's walk would free them under it.
    ASSERT_TRUE(run("$handlers = Array.new(40) { proc { |i| $fire = false; TestBlock.frames(2); "
                    "TestWorld.destroy_all if i == 7 } }; TestWorld.spawn(40); $fire = true"));
    ASSERT_TRUE(script_frames_pass(12));
    ASSERT_TRUE(script_frames_pass(8));
    EXPECT_EQ(host->get_error_text(), "");
    EXPECT_EQ(query("TestBlock.depth"), "0");
}

TEST_F(Event_fiber_test, BlockingInADirectlyCalledProcOfTheSpriteStepRaises) {
    ASSERT_TRUE(run("$handlers = [proc { begin; TestBlock.frames(1); $result = :blocked; rescue RuntimeError => e; "
                    "$result = e.message; end }]; TestWorld.spawn(1, true); $fire = true"));
    ASSERT_TRUE(script_frames_pass(2));
    ASSERT_TRUE(run("$fire = false"));
    EXPECT_EQ(query("$result"), "\"a blocking call cannot wait for frames inside the sprite step.(zolta)\"");
}

TEST_F(Event_fiber_test, NestingStopsAtItsBoundWithARuntimeError) {
    // 70 fibers that each block until released: each one's turn nests a
    // frame below the one before it.
    ASSERT_TRUE(run("$errors = []; $release = false; $ends = 0; 70.times { ZoltaCommonFiber.new(proc { "
                    "begin; TestBlock.until_true(:$release); rescue RuntimeError => e; $errors << e.message; end; "
                    "$ends += 1 }, 0, []) }"));
    // The worker now sits in those frames: only frame functions reach the script side.
    ASSERT_TRUE(frames_until([&] { return frame_query("$errors.size") != "0"; }, 2000));
    EXPECT_EQ(frame_query("TestBlock.depth"), "64");
    EXPECT_EQ(frame_query("$errors.uniq"), "[\"blocking calls nested 64 frames deep: no further nesting.(zolta)\"]");
    frame_query("$release = true");
    ASSERT_TRUE(frames_until([&] { return frame_query("$ends") == "70"; }, 2000));
    EXPECT_EQ(query("TestBlock.depth"), "0");
}

TEST_F(Event_fiber_test, TenThousandFramesOfEventFibersKeepTheArenaAndMemoryFlat) {
    std::unique_ptr<system::Allocation_monitor> monitor;
    if (system::Allocation_monitor::get_instance_pointer() == nullptr)
        monitor = std::make_unique<system::Allocation_monitor>();
    // ~1000 live objects, 100 replaced a frame, and one event fiber a frame.
    ASSERT_TRUE(run("$live = Array.new(1000) { |i| [i, 'x' * 16] }; $slot = 0; "
                    "$handlers = [proc { |i| 100.times { $live[$slot] = [$slot, 'y' * 16]; $slot = ($slot + 1) % 1000 }; "
                    "Fiber.yield }]; TestWorld.spawn(1); $fire = true"));
    auto arena = std::make_shared<std::vector<int>>();
    // Its growth would count as live bytes.
    arena->reserve(12000);
    Host* h = host;
    host->add_callback([h, arena] {
        State::of(h)->frame_callbacks["arena"] = [h, arena] { arena->push_back(h->get_mrb()->gc.arena_idx); };
    });
    ASSERT_TRUE(drain());
    // After a full collection: the interpreter's live objects, and the bytes
    // the allocation monitor counts as live (the interpreter frees heap pages
    // of 1024 objects as it sees fit, so bytes move by about one page).
    struct Live {
        size_t objects = 0;
        uint32_t bytes = 0;
    };
    auto live = [&] {
        auto result = std::make_shared<Live>();
        auto done = std::make_shared<int>(0);
        host->add_frame_function([h, result, done] {
            mrb_full_gc(h->get_mrb());
            result->objects = h->get_mrb()->gc.live;
            system::Allocation_monitor* m = system::Allocation_monitor::get_instance_pointer();
            result->bytes = m != nullptr ? m->get_alloced_size() : 0;
            *done = 1;
        });
        EXPECT_TRUE(frames_until([&] { return *done == 1; }));
        return *result;
    };
    // A full collection keeps a heap page that still holds one live object,
    // so bytes may step up once as the live objects scatter; a leak keeps
    // climbing. The later half's samples stay within the first half's peak.
    std::vector<Live> samples;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(script_frames_pass(1000));
        samples.push_back(live());
    }
    ASSERT_TRUE(run("$fire = false"));
    ASSERT_GT(arena->size(), 9000u);
    const int first = (*arena)[10];
    for (size_t i = 10; i < arena->size(); ++i) ASSERT_EQ((*arena)[i], first) << "frame " << i;
    uint32_t early_peak = 0;
    for (size_t i = 0; i < 5; ++i) early_peak = std::max(early_peak, samples[i].bytes);
    // 1024 object slots of at most 64 bytes.
    const double heap_page = 1024.0 * 64.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        printf("frame %zu: %zu live objects, %u live bytes\n", (i + 1) * 1000, samples[i].objects, samples[i].bytes);
        EXPECT_LT(static_cast<double>(samples[i].objects), 1.05 * static_cast<double>(samples[0].objects));
        EXPECT_GT(static_cast<double>(samples[i].objects), 0.95 * static_cast<double>(samples[0].objects));
        if (i >= 5) {
            EXPECT_LT(static_cast<double>(samples[i].bytes), static_cast<double>(early_peak) + heap_page);
        }
    }
    EXPECT_EQ(host->get_error_text(), "");
}

}  // namespace
}  // namespace zlt::test
