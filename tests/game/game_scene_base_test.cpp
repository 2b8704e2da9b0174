/*
 * Checks how a scene forwards events, runs its delayed init, switches sub-scenes by name and
 * restores renderer resources. The fake scene, sub-scenes and resources append lines to one shared
 * journal, so comparing it with an expected list proves both which calls happened and in what
 * order. The fixture empties the journal before a test, and some tests clear it again midway to
 * look at later calls alone. What the journal cannot show is searched for in Log.txt.
 */
#include "game/game_scene_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/renderer_base.h"
#include "system/allocation_monitor.h"
#include "system/logger.h"
#include "system/restorable.h"
#include "support/test_support.h"

namespace {

using zlt::framework::Event_keyboard;
using zlt::framework::Event_touch;
using zlt::game::Game_scene_base;
using zlt::game::Game_subscene_base;

// Global because the fakes get no pointer to the test. It outlives a scene local to a test body,
// so lines from destructors are still recorded.
std::vector<std::string> journal;

struct Journal_subscene : Game_subscene_base {
    // The parameter hides the member and has been moved from by the time the body runs, hence
    // this->name.
    explicit Journal_subscene(std::string name) : name(std::move(name)) { journal.push_back(this->name + " built"); }
    ~Journal_subscene() override { journal.push_back(name + " deleted"); }
    void init() override { journal.push_back(name + " init"); }
    void step() override { journal.push_back(name + " step"); }
    void loading_step() override { journal.push_back(name + " loading_step"); }
    void save() override { journal.push_back(name + " save"); }
    void window_resize(int w, int h) override {
        journal.push_back(name + " resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void touch_down(Event_touch&) override { journal.push_back(name + " touch_down"); }
    void touch_move(Event_touch&) override { journal.push_back(name + " touch_move"); }
    void touch_up(Event_touch&) override { journal.push_back(name + " touch_up"); }
    void key_down(Event_keyboard&) override { journal.push_back(name + " key_down"); }
    void key_up(Event_keyboard&) override { journal.push_back(name + " key_up"); }
    std::string name;
};

// Builds a sub-scene named after the switch, as a player's root scene does.
struct Journal_scene : Game_scene_base {
    // Records first, so the line stands before whatever the base init causes.
    void init() override {
        journal.push_back("scene init");
        Game_scene_base::init();
    }
    // The argument is built before set_subscene runs, so a replacement exists before the old
    // sub-scene is deleted. The scene owns it from then on.
    void change_subscene_from_name(const std::string& name) override {
        journal.push_back("change " + name);
        set_subscene(new Journal_subscene(name));
    }
    void use_renderer(zlt::renderer::Renderer_base* r) { renderer = r; }
};

// The expected list in events_reach_the_subscene follows this order. step() is left out because it
// would run the pending init.
void send_every_event(Game_scene_base& scene) {
    Event_touch touch;
    Event_keyboard key;
    scene.save();
    scene.window_resize(640, 360);
    scene.touch_down(touch);
    scene.touch_move(touch);
    scene.touch_up(touch);
    scene.key_down(key);
    scene.key_up(key);
    scene.loading_step();
}

// Without the flush, recent lines could be missing from the file.
std::string log_text() {
    zlt::system::Logger::flush();
    return zlt::test::read_file("Log.txt");
}

// The monitor is built before the test body and destroyed after it, so it spans all sub-scenes
// made there.
class Game_scene_base_test : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    zlt::system::Allocation_monitor monitor;
};

// The flag survives all the events, loading_step included; step() is what clears it. No "change"
// line follows, as no name is pending.
TEST_F(Game_scene_base_test, without_a_subscene_events_are_ignored_and_init_only_clears_the_flag) {
    Journal_scene scene;
    send_every_event(scene);
    EXPECT_TRUE(scene.is_init_pending());
    scene.step();
    EXPECT_FALSE(scene.is_init_pending());
    EXPECT_EQ(journal, std::vector<std::string>{"scene init"});
}

// The switch happens at the end of the first step, so the new sub-scene gets no step in that
// frame. Neither frame calls its init.
TEST_F(Game_scene_base_test, first_step_inits_then_switches_and_the_new_subscene_steps_next_frame) {
    Journal_scene scene;
    scene.set_pending_subscene_name("game_play");
    scene.step();
    EXPECT_EQ(journal, (std::vector<std::string>{"scene init", "change game_play", "game_play built"}));
    EXPECT_EQ(scene.get_current_subscene_name(), "game_play");
    EXPECT_EQ(scene.get_pending_subscene_name(), "");
    ASSERT_NE(scene.get_subscene(), nullptr);
    // The fake does not set owner_scene itself, so the base class must have done it.
    EXPECT_EQ(scene.get_subscene()->owner_scene, &scene);
    journal.clear();
    scene.step();
    EXPECT_EQ(journal, std::vector<std::string>{"game_play step"});
    EXPECT_NE(log_text().find("current_subscene_name game_play"), std::string::npos);
}

// No step has run here, so events do not wait for the scene's init.
TEST_F(Game_scene_base_test, events_reach_the_subscene) {
    Journal_scene scene;
    scene.set_subscene(new Journal_subscene("s"));
    journal.clear();
    send_every_event(scene);
    EXPECT_EQ(journal, (std::vector<std::string>{"s save", "s resize 640x360", "s touch_down", "s touch_move",
                                                 "s touch_up", "s key_down", "s key_up", "s loading_step"}));
}

// An equal name is not skipped: the old "a" steps, the new one is built, then the old one is
// deleted.
TEST_F(Game_scene_base_test, the_same_name_again_rebuilds_the_subscene_after_its_last_step) {
    Journal_scene scene;
    scene.set_pending_subscene_name("a");
    scene.step();
    journal.clear();
    scene.set_pending_subscene_name("a");
    scene.step();
    EXPECT_EQ(journal, (std::vector<std::string>{"a step", "change a", "a built", "a deleted"}));
}

TEST_F(Game_scene_base_test, set_subscene_null_deletes_and_logs_with_the_counts) {
    {
        Journal_scene scene;
        scene.set_subscene(nullptr);
        EXPECT_EQ(scene.get_subscene(), nullptr);
        scene.set_subscene(new Journal_subscene("s"));
        scene.set_subscene(nullptr);
        EXPECT_EQ(scene.get_subscene(), nullptr);
        scene.set_subscene(new Journal_subscene("t"));
    }
    // Destruction deletes the last one through the same path.
    EXPECT_EQ(journal, (std::vector<std::string>{"s built", "s deleted", "t built", "t deleted"}));
    // Read after the scene is gone: four calls above plus the one from the destructor make 5
    // starts and 5 ends. Setting null on an empty scene counts too.
    std::string log = log_text();
    size_t starts = 0, ends = 0;
    // The ++at moves past the start of a match, so the next search cannot find it again.
    for (size_t at = 0; (at = log.find("set_subscene start", at)) != std::string::npos; ++at) ++starts;
    for (size_t at = 0; (at = log.find("set_subscene end", at)) != std::string::npos; ++at) ++ends;
    EXPECT_EQ(starts, 5u);
    EXPECT_EQ(ends, 5u);
    EXPECT_NE(log.find("new count"), std::string::npos) << log;
}

struct Journal_resource : zlt::system::Restorable {
    explicit Journal_resource(std::string name) : name(std::move(name)) {}
    int clear() override { return journal.push_back(name + " clear"), 1; }
    int restore_data() override { return journal.push_back(name + " data"), 1; }
    int restore_device() override { return journal.push_back(name + " device"), 1; }
    std::string name;
};

// Each pass covers all resources before the next begins, so "b" is cleared before "a" loads data.
TEST_F(Game_scene_base_test, restore_runs_three_whole_passes_in_registry_order) {
    zlt::renderer::Renderer_base renderer;
    Journal_scene scene;
    scene.use_renderer(&renderer);
    scene.restore();
    EXPECT_TRUE(journal.empty());
    EXPECT_NE(log_text().find("Game_scene_base restore"), std::string::npos);

    // Elements of one array have ascending addresses, which separate variables would not
    // guarantee.
    Journal_resource resources[2] = {Journal_resource("a"), Journal_resource("b")};
    for (auto& r : resources) renderer.get_renderer_resources().insert(&r);
    scene.restore();
    // The set is ordered by address: resources[0] comes first.
    EXPECT_EQ(journal, (std::vector<std::string>{"a clear", "b clear", "a data", "b data", "a device", "b device"}));
    // The set holds plain pointers and the array dies before the renderer, so they are taken out
    // first.
    for (auto& r : resources) renderer.get_renderer_resources().erase(&r);
}

}  // namespace
