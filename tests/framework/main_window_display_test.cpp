// The main window for real: the framework probe (main window, renderer,
// text-input dialog and a main loop) on a private Xvfb, driven with xdotool
// as a user would; and the window's own operations in this process.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/main_window/main_window_sdl.h"
#include "framework/support/gles_main_window.h"
#include "framework/support/probe_process.h"
#include "framework/support/text_input_pump.h"
#include "framework/support/x_test_server.h"
#include "framework/support/x_test_window.h"
#include "support/test_support.h"

using zlt::test::run_tool;
using zlt::test::wait_until;

namespace {

// The probe's frame: the clear colour (0.25, 0.35, 0.35) round an orange box
// 400 x 200 in the middle.
const uint32_t clear_color = 0x405959;
const uint32_t box_color = 0xFF8000;

bool near(uint32_t pixel, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (a - b > 2 || b - a > 2) return false;
    }
    return true;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

class Probe_display : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<zlt::test::X_test_server>();
        ASSERT_TRUE(server->is_running()) << "no private Xvfb";
        x = std::make_unique<zlt::test::X_test_window>();
        ASSERT_NE(x->display, nullptr);
        // The player's default pace.
        unsetenv("ZOLTA_FPS");
        ASSERT_TRUE(probe.start(ZLT_FRAMEWORK_PROBE));
        const auto ready = words(probe.wait_line("ready", 30));
        ASSERT_EQ(ready.size(), 5u) << "the probe did not start";
        window = std::stoul(ready[2]);
        frame = std::stoul(ready[4]);
        ASSERT_NE(probe.wait_line("first_step", 30), "");
    }

    void TearDown() override {
        if (probe.is_running()) {
            probe.send("quit");
            EXPECT_EQ(probe.finish(), 0);
        }
        x.reset();
        server.reset();
    }

    // Lines printed from here on up to a mark, which the probe prints only
    // after it has handled the events that came before. An event xdotool
    // sent without waiting may still be on its way to the probe's X
    // connection then: until `complete` holds, later lines are awaited too,
    // and a further mark collects any that follow them.
    std::vector<std::string> lines_until_mark(
        const std::function<bool(const std::vector<std::string>&)>& complete = nullptr) {
        std::vector<std::string> out = read_to_mark();
        if (complete == nullptr || complete(out)) return out;
        for (;;) {
            const std::string line = probe.wait_line("", 5.0);
            if (line.empty()) return out;
            out.push_back(line);
            if (complete(out)) break;
        }
        for (const std::string& line : read_to_mark()) out.push_back(line);
        return out;
    }
    std::vector<std::string> lines_until_mark(size_t count) {
        return lines_until_mark([count](const std::vector<std::string>& lines) { return lines.size() >= count; });
    }
    std::vector<std::string> read_to_mark() {
        const std::string word = std::to_string(++marks);
        probe.send("mark " + word);
        std::vector<std::string> out;
        for (;;) {
            const std::string line = probe.wait_line("");
            if (line.empty() || line == "mark " + word) return out;
            out.push_back(line);
        }
    }

    bool pixels_show_the_frame(int width, int height) {
        return near(x->pixel(window, width / 2, height / 2), box_color) && near(x->pixel(window, 2, 2), clear_color) &&
               near(x->pixel(window, width - 3, height - 3), clear_color);
    }

    std::unique_ptr<zlt::test::X_test_server> server;
    std::unique_ptr<zlt::test::X_test_window> x;
    zlt::test::Probe_process probe;
    unsigned long window = 0;
    unsigned long frame = 0;
    int marks = 0;
};

std::string move_to(unsigned long window, int x, int y) {
    return "xdotool mousemove --sync --window " + std::to_string(window) + " " + std::to_string(x) + " " +
           std::to_string(y);
}

}  // namespace

TEST_F(Probe_display, the_window_opens_with_its_caption_and_draws) {
    char* name = nullptr;
    ASSERT_NE(XFetchName(x->display, frame, &name), 0);
    EXPECT_STREQ(name, "Code on Zolta");
    XFree(name);
    auto box = x->geometry(window);
    EXPECT_EQ(box.width, 800);
    EXPECT_EQ(box.height, 480);
    EXPECT_TRUE(wait_until([&] { return pixels_show_the_frame(800, 480); }));
}

TEST_F(Probe_display, mouse_buttons_are_touches_and_only_a_held_left_button_moves) {
    // Motion with no button down, before any press.
    ASSERT_TRUE(run_tool(move_to(window, 50, 60)));
    ASSERT_TRUE(run_tool(move_to(window, 70, 80)));
    EXPECT_EQ(lines_until_mark(), std::vector<std::string>{});

    ASSERT_TRUE(run_tool(move_to(window, 100, 110) + " click 1"));
    EXPECT_EQ(lines_until_mark(2), (std::vector<std::string>{"touch_down 100 110 phase 1 unhandled 1 kind 1",
                                                            "touch_up 100 110 phase 3 unhandled 1 kind 1"}));

    // A drag: moves only between the press and the release.
    ASSERT_TRUE(run_tool(move_to(window, 200, 210) + " mousedown 1"));
    ASSERT_TRUE(run_tool(move_to(window, 250, 230)));
    ASSERT_TRUE(run_tool(move_to(window, 300, 240) + " mouseup 1"));
    ASSERT_TRUE(run_tool(move_to(window, 320, 250)));
    std::vector<std::string> drag = lines_until_mark([](const std::vector<std::string>& lines) {
        return !lines.empty() && lines.back().rfind("touch_up ", 0) == 0;
    });
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag.front(), "touch_down 200 210 phase 1 unhandled 1 kind 1");
    EXPECT_EQ(drag[drag.size() - 2], "touch_move 300 240 phase 2 unhandled 1 kind 1");
    EXPECT_EQ(drag.back(), "touch_up 300 240 phase 3 unhandled 1 kind 1");
    for (size_t i = 1; i + 1 < drag.size(); ++i) EXPECT_EQ(drag[i].rfind("touch_move ", 0), 0u) << drag[i];

    // The right button touches too, but its motion does not move.
    ASSERT_TRUE(run_tool(move_to(window, 400, 300) + " mousedown 3"));
    ASSERT_TRUE(run_tool(move_to(window, 420, 310)));
    ASSERT_TRUE(run_tool("xdotool mouseup 3"));
    EXPECT_EQ(lines_until_mark(2), (std::vector<std::string>{"touch_down 400 300 phase 1 unhandled 1 kind 1",
                                                            "touch_up 420 310 phase 3 unhandled 1 kind 1"}));

    // Each wheel step is a press and a release where the pointer is.
    ASSERT_TRUE(run_tool(move_to(window, 123, 45) + " click 5 click 4"));
    EXPECT_EQ(lines_until_mark(4), (std::vector<std::string>{"touch_down 123 45 phase 1 unhandled 1 kind 1",
                                                            "touch_up 123 45 phase 3 unhandled 1 kind 1",
                                                            "touch_down 123 45 phase 1 unhandled 1 kind 1",
                                                            "touch_up 123 45 phase 3 unhandled 1 kind 1"}));
}

TEST_F(Probe_display, keys_come_as_engine_codes_from_the_symbol) {
    ASSERT_TRUE(run_tool(move_to(window, 10, 10)));
    ASSERT_TRUE(run_tool("xdotool windowfocus --sync " + std::to_string(frame)));
    struct Case {
        const char* keys;
        std::vector<std::string> lines;
        // xdotool may let go of shift before the letter.
        bool any_order = false;
    };
    const Case cases[] = {
        {"a", {"key_down 11 phase 1", "key_up 11 phase 2"}},
        {"shift+a", {"key_down 0 phase 1", "key_down 11 phase 1", "key_up 11 phase 2", "key_up 0 phase 2"}, true},
        {"F1", {"key_down 0 phase 1", "key_up 0 phase 2"}},
        {"Left", {"key_down 39 phase 1", "key_up 39 phase 2"}},
        {"Right 0 9 z", {"key_down 40 phase 1", "key_up 40 phase 2", "key_down 1 phase 1", "key_up 1 phase 2",
                         "key_down 10 phase 1", "key_up 10 phase 2", "key_down 36 phase 1", "key_up 36 phase 2"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_tool(std::string("xdotool key --delay 20 ") + c.keys));
        std::vector<std::string> lines = lines_until_mark(c.lines.size());
        std::vector<std::string> expected = c.lines;
        if (c.any_order) {
            std::sort(lines.begin(), lines.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(lines, expected) << c.keys;
    }
}

// X11 does not carry SDL's drawing window along with a resize: the video
// mode is set again, and the surface follows.
TEST_F(Probe_display, a_resize_gives_window_resize_and_a_surface_of_that_size) {
    ASSERT_TRUE(run_tool("xdotool windowsize --sync " + std::to_string(frame) + " 1000 600"));
    EXPECT_EQ(probe.wait_line("window_resize"), "window_resize 1000 600 viewport 0 0 1000 600");
    std::string info;
    EXPECT_TRUE(wait_until([&] {
        probe.send("info");
        info = probe.wait_line("info");
        return info.rfind("info surface 1000 600 video 1000 600 screen 1000 600", 0) == 0;
    })) << info;
    EXPECT_EQ(x->geometry(window).width, 1000);
    EXPECT_TRUE(wait_until([&] { return pixels_show_the_frame(1000, 600); }));

    ASSERT_TRUE(run_tool("xdotool windowsize --sync " + std::to_string(frame) + " 640 400"));
    EXPECT_EQ(probe.wait_line("window_resize"), "window_resize 640 400 viewport 0 0 640 400");
    EXPECT_TRUE(wait_until([&] { return pixels_show_the_frame(640, 400); }));
}

TEST_F(Probe_display, unmap_and_map_restore_the_device_and_the_picture) {
    ASSERT_TRUE(wait_until([&] { return pixels_show_the_frame(800, 480); }));
    ASSERT_TRUE(run_tool("xdotool windowunmap --sync " + std::to_string(frame)));
    EXPECT_EQ(lines_until_mark(), std::vector<std::string>{});
    ASSERT_TRUE(run_tool("xdotool windowmap --sync " + std::to_string(frame)));
    EXPECT_EQ(probe.wait_line("restore"), "restore");
    EXPECT_TRUE(wait_until([&] { return pixels_show_the_frame(800, 480); }));
    probe.send("info");
    EXPECT_NE(probe.wait_line("info").find("active 1 renderer 1"), std::string::npos);
}

// The loop keeps the player's pace, 60 frames a second where the display
// tells no refresh rate (Xvfb), with its window shown and unmapped alike.
TEST_F(Probe_display, frames_keep_the_pace_shown_and_unmapped) {
    const auto steps_a_second = [&] {
        const auto steps = [&] {
            probe.send("info");
            const auto info = words(probe.wait_line("info"));
            return info.size() > 11 ? std::stol(info[11]) : -1L;
        };
        const auto start = std::chrono::steady_clock::now();
        const long first = steps();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const long last = steps();
        return (last - first) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double shown = steps_a_second();
    EXPECT_LE(shown, 62.0);
    EXPECT_GE(shown, 20.0);
    ASSERT_TRUE(run_tool("xdotool windowunmap --sync " + std::to_string(frame)));
    const double unmapped = steps_a_second();
    EXPECT_LE(unmapped, 62.0);
    EXPECT_GE(unmapped, 20.0);
}

TEST_F(Probe_display, the_dialog_over_the_game_window) {
    probe.send("dialog 0 Your name");
    auto shown = words(probe.wait_line("dialog_shown"));
    ASSERT_EQ(shown.size(), 11u);
    const unsigned long label = std::stoul(shown[2]);
    const unsigned long edit = std::stoul(shown[4]);
    const unsigned long ok = std::stoul(shown[6]);
    const unsigned long cancel = std::stoul(shown[8]);
    const int l = std::stoi(shown[10]);
    struct Expected {
        unsigned long window;
        int x, y, width, height;
    };
    const Expected boxes[] = {{label, 4, 4, 792, l + 2},
                              {edit, 4, l + 8, 792, 2 * l},
                              {ok, 4, 3 * l + 12, 392, l + 4},
                              {cancel, 404, 3 * l + 12, 392, l + 4}};
    for (const Expected& e : boxes) {
        auto box = x->geometry(e.window);
        EXPECT_TRUE(box.viewable);
        EXPECT_EQ(box.x, e.x);
        EXPECT_EQ(box.y, e.y);
        EXPECT_EQ(box.width, e.width);
        EXPECT_EQ(box.height, e.height);
    }
    // In their colours over SDL's window, whatever visual SDL picked for it.
    EXPECT_EQ(x->pixel(edit, 792 - 10, l), 0xFFFFFFu);
    EXPECT_EQ(x->pixel(ok, 4, 2), 0xE1E1E1u);
    EXPECT_EQ(x->pixel(label, 0, 0), 0x282878u);
    ASSERT_TRUE(run_tool("xdotool type --delay 20 abc"));
    ASSERT_TRUE(x->click_centre(ok));
    EXPECT_EQ(probe.wait_line("text_input"), "text_input 1 616263");
    EXPECT_EQ(probe.wait_line("dialog_restarted"), "dialog_restarted");
    // The typing went to the dialog, none of it to the game.
    for (const std::string& line : probe.lines) EXPECT_NE(line.rfind("key_", 0), 0u) << line;

    probe.send("dialog 0 Again");
    shown = words(probe.wait_line("dialog_shown"));
    ASSERT_EQ(shown.size(), 11u);
    ASSERT_TRUE(run_tool("xdotool type --delay 20 abc"));
    ASSERT_TRUE(x->click_centre(std::stoul(shown[8])));
    EXPECT_EQ(probe.wait_line("text_input"), "text_input 0 616263");
    EXPECT_EQ(probe.wait_line("dialog_restarted"), "dialog_restarted");
    // Keys reach the game again once the dialog is gone.
    ASSERT_TRUE(run_tool(move_to(window, 700, 400) + " key a"));
    EXPECT_NE(probe.wait_line("key_down"), "");
}

TEST_F(Probe_display, quitting_with_a_dialog_open_ends_cleanly) {
    probe.send("dialog 1 Left open");
    ASSERT_NE(probe.wait_line("dialog_shown"), "");
    probe.send("quit");
    EXPECT_EQ(probe.finish(), 0);
    EXPECT_EQ(probe.lines.back(), "end");
    for (const std::string& line : probe.lines) EXPECT_NE(line.rfind("text_input", 0), 0u) << line;
}

// ---- The window's own operations, in this process.

namespace {

class Main_window_display : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        start_server({});
    }
    // A server of its own (Xvfb's `arguments` added) and a new window.
    void start_server(const std::vector<std::string>& arguments) {
        window.reset();
        server.reset();
        server = std::make_unique<zlt::test::X_test_server>(1280, 1024, arguments);
        ASSERT_TRUE(server->is_running()) << "no private Xvfb";
        window = zlt::test::make_gles_main_window();
        window->renderer.get_renderer_resources().resource_reader.prefixes.push_back(zlt::test::source_dir() +
                                                                                      "/resources/");
    }
    // Opens the window paced and checks how its frames reach the server:
    // the way, the log line, and two frames of a colour each shown.
    void expect_present(zlt::renderer::Open_gl_es_2_0_present_choice::Way way, const std::string& line);
    void TearDown() override {
        window.reset();
        SDL_Quit();
        server.reset();
    }

    std::unique_ptr<zlt::test::X_test_server> server;
    std::unique_ptr<zlt::framework::Main_window> window;
};

}  // namespace

TEST_F(Main_window_display, init_starts_everything_once) {
    ASSERT_TRUE(window->init(800, 480));
    EXPECT_EQ(window->initialized, 1);
    EXPECT_EQ(window->quit_requested, 0);
    EXPECT_TRUE(window->renderer.is_initialized());
    EXPECT_EQ(window->video_surface->w, 800);
    EXPECT_EQ(window->video_surface->h, 480);
    EXPECT_NE(window->text_input.parent.load(), 0u);
    EXPECT_EQ(window->text_input.process.channel.started, 1);
    EXPECT_FALSE(window->init(640, 400));
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Error : already inited.  file:framework/main_window/main_window_sdl, line:"),
              std::string::npos);
    EXPECT_EQ(window->video_surface->w, 800);
}

// SDL's input method is opened without the compose table; the table the
// user's environment names (or none) is there again for the text-input
// dialog, which opens an input method of its own.
TEST_F(Main_window_display, init_leaves_the_compose_table_setting_as_it_found_it) {
    unsetenv("XCOMPOSEFILE");
    ASSERT_TRUE(window->init(800, 480));
    EXPECT_EQ(std::getenv("XCOMPOSEFILE"), nullptr);
    window->terminate();
    SDL_Quit();
    setenv("XCOMPOSEFILE", "/tmp/user-compose", 1);
    window = zlt::test::make_gles_main_window();
    window->renderer.get_renderer_resources().resource_reader.prefixes.push_back(zlt::test::source_dir() +
                                                                                  "/resources/");
    ASSERT_TRUE(window->init(800, 480));
    ASSERT_NE(std::getenv("XCOMPOSEFILE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("XCOMPOSEFILE")), "/tmp/user-compose");
    unsetenv("XCOMPOSEFILE");
}

TEST_F(Main_window_display, terminate_releases_the_context_and_the_text_input_window) {
    ASSERT_TRUE(window->init(800, 480));
    window->active = 1;
    window->button_down = 1;
    // The main loop's servicing starts the dialog's thread, which makes its layer window.
    ASSERT_TRUE(wait_until([&] {
        zlt::test::Text_input_pump::service(window->text_input);
        return window->text_input.layer_window.load() != 0;
    }));
    window->terminate();
    EXPECT_FALSE(window->renderer.is_initialized());
    EXPECT_EQ(window->active, 0);
    EXPECT_EQ(window->button_down, 0);
    EXPECT_EQ(window->text_input.layer_window.load(), 0u);
    EXPECT_EQ(window->text_input.parent.load(), 0u);
    // The dialog's loop saw the layer window go and asks for a restart.
    EXPECT_TRUE(wait_until([&] { return window->text_input.restart.load() != 0; }));
    // Still initialised once: a new init is refused.
    EXPECT_FALSE(window->init(800, 480));
}

void Main_window_display::expect_present(zlt::renderer::Open_gl_es_2_0_present_choice::Way way,
                                         const std::string& line) {
    window->renderer.set_paced(true);
    ASSERT_TRUE(window->init(800, 480));
    EXPECT_EQ(zlt::test::gles_renderer(*window).get_present_choice().way, way);
    // A software rasteriser's swap never waits: the main loop keeps the pace.
    EXPECT_FALSE(window->renderer.present_waits_for_blank());
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Info : present: " + line + " (llvmpipe"), std::string::npos)
        << zlt::test::read_file("Log.txt");
    // Xvfb's modes carry no timings.
    EXPECT_EQ(window->get_refresh_rate(), 0.0);
    zlt::test::X_test_window x;
    ASSERT_NE(x.display, nullptr);
    zlt::renderer::Renderer_open_gl_es_2_0::Native_handle handle;
    ASSERT_TRUE(window->get_native_handle(handle));
    for (const uint32_t colour : {0xFF8000u, 0x0040FFu}) {
        window->renderer.set_clear_color(zlt::graphics::Color<float>(
            static_cast<float>(colour >> 16) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>(colour & 0xFF) / 255.0f, 1.0f));
        window->renderer.clear();
        window->renderer.present();
        EXPECT_TRUE(wait_until([&] { return near(x.pixel(handle.window, 400, 240), colour); }, 5.0))
            << std::hex << x.pixel(handle.window, 400, 240) << " for " << colour;
    }
}

// Frames of a software rasteriser go through a shared-memory image where
// the server has MIT-SHM, else through eglSwapBuffers; both show.
TEST_F(Main_window_display, software_frames_go_through_shared_memory_where_the_server_has_it) {
    expect_present(zlt::renderer::Open_gl_es_2_0_present_choice::Way::shared_memory, "shared memory");
}

TEST_F(Main_window_display, without_mit_shm_frames_are_swapped) {
    start_server({"-extension", "MIT-SHM"});
    expect_present(zlt::renderer::Open_gl_es_2_0_present_choice::Way::swap, "eglSwapBuffers, swap interval 1");
}
