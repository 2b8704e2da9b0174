// The built-in test stage for real: the main window, the player's root scene
// with "loading_test" pending where the entry asks for "game_play", and the
// player's main loop, on a private Xvfb. Taps reach the items through the
// drawn world's touch_input between passes (the root scene feeds that world
// no touches); a real click closes the message.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/main_window/main_window_sdl.h"
#include "game_escape/game_escape_backends.h"
#include "framework/support/x_test_server.h"
#include "framework/support/x_test_window.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_escape/game_escape_main_loop.h"
#include "game_escape/game_escape_root_scene.h"
#include "game_escape/sub_scene/game_escape_subscene_loading_test_template.h"
#include "game_escape/sub_scene/player_fixture.h"
#include "gui/gui_behavior_label_fps.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "support/test_support.h"
#include "system/logger.h"
#include "system/worker_job_base_template.h"
#include "world/world_object_utility.h"

using namespace zlt;
using zlt::test::count_of;
using zlt::test::read_file;
using zlt::test::run_tool;
using zlt::test::source_dir;
using zlt::test::write_file;

namespace {

using Stage = game_escape::Game_escape_subscene_loading_test;

// The packaged stage's colours and places (800 x 480 window).
const uint32_t wall = 0x5C7096;
const uint32_t window_pane = 0xAAD2F0;
const uint32_t floor_wood = 0x7A542E;
const uint32_t key_gold = 0xECC430;

bool near(uint32_t pixel, uint32_t expected, int slack = 12) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (a - b > slack || b - a > slack) return false;
    }
    return true;
}

class Loading_test_display : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<test::X_test_server>();
        ASSERT_TRUE(server->is_running()) << "no private Xvfb";
        std::filesystem::create_directories("resources/escape_game_test");
        for (const char* part : {"shaders", "zolta_mruby", "escape_game_test/images"})
            if (!std::filesystem::exists(std::string("resources/") + part))
                std::filesystem::create_directory_symlink(source_dir() + "/resources/" + part,
                                                          std::string("resources/") + part);
    }

    void TearDown() override {
        if (window) {
            window->terminate();
            window->set_event_handler(nullptr);
            window.reset();
        }
        x.reset();
        server.reset();
    }

    void write_stage(const std::string& text) { write_file("resources/" + std::string(Stage::stage_path), text); }
    void packaged_stage() { write_stage(read_file(source_dir() + "/resources/" + Stage::stage_path)); }

    // As the program starts the player, with the stage's name pending.
    void start() {
        window = game_escape::Game_escape_backends::make_window();
        root = new game_escape::Game_escape_root_scene();
        root->set_pending_subscene_name("loading_test");
        window->set_event_handler(root);
        ASSERT_TRUE(window->init(800, 480));
        window->active = 1;
        loop = std::make_unique<game_escape::Game_escape_main_loop>(*window);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_GE(SDL_GetWMInfo(&info), 1);
        drawn = info.info.x11.window;
        x = std::make_unique<test::X_test_window>();
        ASSERT_NE(x->display, nullptr);
        ASSERT_TRUE(passes_until([&] { return stage() != nullptr && stage()->loading_state == 2; }));
        // The built stage reaches the screen with the next presents.
        passes(10);
    }

    Stage* stage() { return dynamic_cast<Stage*>(root->get_subscene()); }

    void passes(int n) {
        for (int i = 0; i < n; ++i) loop->run_pass();
    }
    // Bounded by time, not by a count: loading passes come a millisecond
    // apart, and a busy machine's worker takes its time.
    bool passes_until(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            loop->run_pass();
        }
        return done();
    }
    // The window once every frame presented is in it (a frame goes there
    // from the present thread, after the pass that made it).
    uint32_t pixel(int px, int py) {
        window->renderer.finish_present();
        return x->pixel(drawn, px, py);
    }
    int bright_pixels(int left, int top, int width, int height) {
        window->renderer.finish_present();
        int count = 0;
        for (uint32_t p : x->pixels(drawn, left, top, width, height))
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 600) ++count;
        return count;
    }

    // A tap as the drawn world would take it, between two passes.
    void tap(int px, int py) {
        for (int phase : {framework::Event_touch::Phase::Down, framework::Event_touch::Phase::Up}) {
            framework::Event_touch touch;
            touch.phase = phase;
            touch.x = px;
            touch.y = py;
            root->get_first_world()->touch_input(touch);
        }
        passes(3);
    }
    // For a person to look at.
    void screenshot(const std::string& name) {
        window->renderer.finish_present();
        const char* dir = std::getenv("ZLT_SCREENSHOT_DIR");
        run_tool("import -window " + std::to_string(drawn) + " " + (dir != nullptr ? dir : ".") + "/" + name);
    }
    std::string log() {
        system::Logger::flush();
        return read_file("Log.txt");
    }

    std::unique_ptr<test::X_test_server> server;
    std::unique_ptr<test::X_test_window> x;
    std::unique_ptr<framework::Main_window> window;
    game_escape::Game_escape_root_scene* root = nullptr;
    std::unique_ptr<game_escape::Game_escape_main_loop> loop;
    unsigned long drawn = 0;
};

}  // namespace

TEST_F(Loading_test_display, the_stage_shows_its_room_and_a_tapped_item_says_its_name_and_goes) {
    packaged_stage();
    start();
    // The stage stays: its script frames run the basic library, so no error sends the player away.
    EXPECT_NE(log().find("Info : User log: escape_game_test ruby_code ran"), std::string::npos) << log();
    EXPECT_EQ(count_of(log(), "post_change_subscene() start"), 1u);
    EXPECT_EQ(count_of(log(), "Error : "), 0u) << log();
    // The background fills the window the right way up: wall and window pane above, floor below.
    EXPECT_TRUE(near(pixel(400, 30), wall)) << std::hex << pixel(400, 30);
    EXPECT_TRUE(near(pixel(560, 150), window_pane)) << std::hex << pixel(560, 150);
    EXPECT_TRUE(near(pixel(300, 400), floor_wood)) << std::hex << pixel(300, 400);
    // The key (16 x 16 at four times its size) with its left edge at x 10 and
    // its foot at y 470: its shaft is texels 7 to 14 of rows 7 and 8.
    EXPECT_EQ(stage()->items.size(), 3u);
    EXPECT_TRUE(near(pixel(10 + 42, 470 - 64 + 32), key_gold)) << std::hex << pixel(52, 438);
    screenshot("loading_test_stage_before.png");

    tap(42, 438);
    ASSERT_EQ(root->get_command_queue_size(), 1u) << "the message waits for its close";
    EXPECT_TRUE(near(pixel(52, 438), floor_wood)) << "the key is gone: " << std::hex << pixel(52, 438);
    // The speak window covers the middle of the screen's lower half.
    ASSERT_TRUE(passes_until([&] { return !near(pixel(400, 300), floor_wood, 30) && !near(pixel(400, 300), wall, 30); }));
    // Its text is drawn near the window's top-left corner.
    ASSERT_TRUE(passes_until([&] { return bright_pixels(96, 300, 300, 40) > 100; }));
    screenshot("loading_test_stage_after_tap.png");

    // Where the key was, nothing is left to tap.
    tap(42, 438);
    EXPECT_EQ(root->get_command_queue_size(), 1u);

    // A real click on the window closes the message.
    ASSERT_TRUE(run_tool("xdotool mousemove --sync --window " + std::to_string(drawn) + " 400 360 click 1"));
    ASSERT_TRUE(passes_until([&] { return root->get_command_queue_size() == 0; }));
    ASSERT_TRUE(passes_until([&] { return near(pixel(400, 300), wall); }));
    tap(42, 438);
    EXPECT_EQ(root->get_command_queue_size(), 0u);
}

// Every kind of broken element is skipped with its own line; the rest of the
// stage stands, and nothing sends the player elsewhere.
TEST_F(Loading_test_display, broken_images_and_items_are_skipped_with_a_line_each) {
    write_file("resources/escape_game_test/broken.tga", "not a picture");
    write_stage(R"({
      "images": [
        {"id": 1, "path": "escape_game_test/images/background.tga"},
        {"id": 1, "path": "escape_game_test/images/book.tga"},
        {"id": "2", "path": "escape_game_test/images/key.tga"},
        {"id": 3, "path": 3},
        "an image",
        {"id": 4, "path": "escape_game_test/images/key.tga"},
        {"id": 5, "path": "escape_game_test/broken.tga"}
      ],
      "items": [
        {"id": -1, "image": 4, "name": "a", "x": 10, "y": 470},
        {"id": 2, "image": 4, "name": "b", "x": "10", "y": 470},
        {"id": 3, "image": 4, "name": 7, "x": 10, "y": 470},
        {"id": 4, "image": 99, "name": "ghost", "x": 10, "y": 470},
        {"id": 5, "image": 5, "name": "broken", "x": 10, "y": 470},
        [1, 2],
        {"id": 8, "image": 4, "name": "first", "x": 200, "y": 470},
        {"id": 8, "image": 4, "name": "second", "x": 400, "y": 470}
      ]
    })");
    start();
    const std::string text = log();
    EXPECT_EQ(count_of(text, "Warn : Game_escape_subscene_loading_test_template image skipped: "), 3u) << text;
    EXPECT_EQ(count_of(text, "Warn : Game_escape_subscene_loading_test_template image id taken, skipped: "), 1u);
    EXPECT_EQ(count_of(text, "Warn : Game_escape_subscene_loading_test_template item skipped: "), 4u) << text;
    EXPECT_EQ(count_of(text, "Warn : Game_escape_subscene_loading_test_template item without a loaded image, skipped: "),
              2u)
        << text;
    EXPECT_EQ(count_of(text, "no \"ruby_code\" string"), 1u);
    EXPECT_EQ(count_of(text, "post_change_subscene() start"), 1u);
    EXPECT_EQ(count_of(text, "Error : "), 0u) << text;
    // Of the two images with id 1 the first stays: the room, not the book.
    EXPECT_TRUE(near(pixel(560, 150), window_pane)) << std::hex << pixel(560, 150);
    // Both items with id 8 are built; the map keeps the second.
    ASSERT_EQ(stage()->items.size(), 1u);
    EXPECT_TRUE(near(pixel(10 + 42, 438), floor_wood));
    EXPECT_TRUE(near(pixel(200 + 42, 438), key_gold));
    EXPECT_TRUE(near(pixel(400 + 42, 438), key_gold));
    const auto kept = stage()->items.at(8);
    ASSERT_TRUE(kept.is_available());
    EXPECT_FLOAT_EQ(kept->value.transform_2d_reference->value.x, 400.0f - 400.0f);
    screenshot("loading_test_stage_broken_items.png");
}

TEST_F(Loading_test_display, a_stage_without_items_shows_its_background_alone) {
    write_stage(R"({"images": [{"id": 1, "path": "escape_game_test/images/background.tga"}], "ruby_code": "$x = 1"})");
    start();
    EXPECT_TRUE(stage()->items.empty());
    EXPECT_TRUE(near(pixel(560, 150), window_pane));
    EXPECT_TRUE(near(pixel(52, 438), floor_wood));
    EXPECT_EQ(count_of(log(), "Warn : "), 0u) << log();
    screenshot("loading_test_stage_no_items.png");
}

TEST_F(Loading_test_display, a_stage_that_does_not_parse_builds_nothing_and_stays) {
    write_stage(R"({"images": [{"id": 1, "path": "escape_game_test/images/background.tga"}], )");
    start();
    EXPECT_TRUE(stage()->items.empty());
    EXPECT_FALSE(stage()->background_object.is_available());
    const std::string text = log();
    EXPECT_EQ(count_of(text, "Warn : Game_escape_subscene_loading_test_template escape_game_test/stage_data_json.txt "
                             "cannot be read: "),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "no background image (id 1)."), 1u);
    passes(30);
    EXPECT_EQ(count_of(log(), "post_change_subscene() start"), 1u);
    EXPECT_EQ(count_of(log(), "Error : "), 0u) << log();
}

// Paced at 10 frames a second, as the program runs the loop: a loading phase
// (here a device restore) goes at the pace of its work, not one period a
// pass, and the pace holds again once it has ended.
TEST_F(Loading_test_display, paced_a_loading_phase_does_not_keep_the_pace) {
    packaged_stage();
    start();
    loop->is_loading = [this] { return root->is_loading(); };
    // A slow pace: two passes a second.
    loop->set_pace(game_escape::Game_escape_frame_pacer::Setting::read("2"));
    passes(2);
    // The loading phase lasts while the worker is held: as long as the
    // test says, however fast or slow the machine does the loading's work.
    // Static: the worker may still end it after a failed check.
    struct Gate : system::Worker_job_base {
        int on_execute(Worker_thread&) override {
            while (open.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        }
        std::atomic<int> open{0};
    };
    static Gate gate;
    struct Opener {
        ~Opener() { gate.open.store(1); }
    } opener;
    root->get_worker().add_job_to_queue(&gate);
    root->restore();
    ASSERT_TRUE(root->is_loading());
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int loading_passes = 0;
    while (Clock::now() - start < std::chrono::seconds(2)) {
        loop->run_pass();
        ++loading_passes;
    }
    EXPECT_TRUE(root->is_loading());
    gate.open.store(1);
    ASSERT_TRUE(passes_until([this] { return !root->is_loading(); }));
    // Kept at the pace, two seconds would hold five passes at the most.
    EXPECT_GE(loading_passes, 6);
    const Clock::time_point after = Clock::now();
    passes(4);
    const double paced_ms = std::chrono::duration<double, std::milli>(Clock::now() - after).count();
    EXPECT_GE(paced_ms, 1250.0);
}

// Paced at 30 frames a second, the frame-rate label counts 30 a second, and
// each drawn frame still takes one script frame.
TEST_F(Loading_test_display, paced_the_frame_rate_label_shows_the_pace_with_one_script_frame_a_frame) {
    packaged_stage();
    start();
    loop->set_pace(game_escape::Game_escape_frame_pacer::Setting::read("30"));
    world::World_object_utility::set_visible_all_children(root->get_frame_rate_box(), 1);
    ASSERT_TRUE(root->get_frame_rate_label().is_available());
    auto* label = dynamic_cast<gui::GUI_behavior_label_fps*>(root->get_frame_rate_label()->value.behavior.get());
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->loader, nullptr);
    auto* host = root->get_default_object<game_basic::Game_basic_object_mruby>();
    const uint64_t script_frames = host->get_frame_count();
    // The label's counts, one a second; the first second began unpaced.
    // A new second is told by the label's update time: two seconds with the
    // same count leave its text as it was.
    std::vector<int> counts;
    uint32_t updated = label->last_update_time;
    long frames = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (counts.size() < 3 && std::chrono::steady_clock::now() < give_up) {
        loop->run_pass();
        ++frames;
        if (label->last_update_time == updated) continue;
        updated = label->last_update_time;
        const std::string shown = label->loader->text;
        int count = 0;
        char end = 0;
        ASSERT_EQ(std::sscanf(shown.c_str(), "FPS = %d%c", &count, &end), 2) << shown;
        ASSERT_EQ(end, '.') << shown;
        counts.push_back(count);
    }
    ASSERT_EQ(counts.size(), 3u);
    // A loaded machine may fall behind the pace, never ahead of it.
    for (size_t i = 1; i < counts.size(); ++i) {
        EXPECT_LE(counts[i], 31) << "second " << i;
        EXPECT_GE(counts[i], 20) << "second " << i;
    }
    // A script frame later than the root scene's wait is taken a frame later.
    // The count includes the frame the script thread runs ahead of its sync,
    // which may be done at the end and not yet at the start.
    const long handed_over = static_cast<long>(host->get_frame_count() - script_frames);
    EXPECT_LE(handed_over, frames + 1);
    EXPECT_GE(handed_over, frames * 9 / 10);
}
