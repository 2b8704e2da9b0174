// The text-input dialog on a real X server (a private Xvfb per case), over a
// plain window standing in for the game window, typed into and clicked with
// xdotool while a pump does the main loop's servicing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/main_window/text_input_sdl_windows.h"
#include "framework/support/text_input_pump.h"
#include "framework/support/x_test_server.h"
#include "framework/support/x_test_window.h"
#include "support/test_support.h"

using zlt::framework::Text_input_param;
using zlt::framework::Text_input_sdl_windows;
using zlt::test::run_tool;
using zlt::test::wait_until;

namespace {

struct Result {
    int ok;
    std::string text;
};

class Text_input_display : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<zlt::test::X_test_server>();
        ASSERT_TRUE(server->is_running()) << "no private Xvfb";
        game = std::make_unique<zlt::test::X_test_window>(800, 480);
        ASSERT_NE(game->window, 0u);
        input = std::make_unique<Text_input_sdl_windows>();
        input->set_parent(game->window, server->get_name());
        ASSERT_TRUE(input->process.init(16));
        pump = std::make_unique<zlt::test::Text_input_pump>(*input);
        ASSERT_TRUE(wait_until([&] { return input->layer_window.load() != 0; }));
    }

    void TearDown() override {
        if (pump) pump->stop();
        input.reset();
        game.reset();
        server.reset();
    }

    Text_input_param param(const std::string& initial = "") {
        Text_input_param p;
        p.label = "Your name";
        p.text_color[0] = 255;  // red on blue
        p.background_color[2] = 255;
        p.text = initial;
        p.ok_text = "OK";
        p.cancel_text = "Cancel";
        p.callback = [this](int ok, std::string text) {
            std::lock_guard<std::mutex> hold(lock);
            results.push_back(Result{ok, text});
        };
        return p;
    }

    bool show(int mode, const std::string& initial = "") {
        if (!input->request_input(param(initial), mode)) return false;
        return wait_until([&] {
            return input->edit_panel.load() != 0 && game->geometry(input->edit_panel.load()).viewable;
        });
    }

    size_t result_count() {
        std::lock_guard<std::mutex> hold(lock);
        return results.size();
    }

    Result wait_result() {
        EXPECT_TRUE(wait_until([&] { return result_count() > 0; }));
        std::lock_guard<std::mutex> hold(lock);
        return results.empty() ? Result{-1, ""} : results.back();
    }

    // Closed, restarted and ready for the next request.
    bool wait_restarted(int restarts) {
        return wait_until([&] {
            return pump->restarts.load() >= restarts && input->shown.load() == 0 && input->layer_window.load() != 0;
        });
    }

    std::unique_ptr<zlt::test::X_test_server> server;
    std::unique_ptr<zlt::test::X_test_window> game;
    std::unique_ptr<Text_input_sdl_windows> input;
    std::unique_ptr<zlt::test::Text_input_pump> pump;
    std::mutex lock;
    std::vector<Result> results;
};

void expect_geometry(zlt::test::X_test_window& game, unsigned long window, int x, int y, int width, int height,
                     const char* what) {
    auto box = game.geometry(window);
    EXPECT_TRUE(box.viewable) << what;
    EXPECT_EQ(box.x, x) << what;
    EXPECT_EQ(box.y, y) << what;
    EXPECT_EQ(box.width, width) << what;
    EXPECT_EQ(box.height, height) << what;
}

}  // namespace

TEST_F(Text_input_display, the_dialog_is_laid_out_from_the_window_and_the_line_height) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(show(mode));
        const int l = input->line_height.load();
        ASSERT_GT(l, 4);
        const int e = mode == 1 ? 480 - 2 * l - 20 : 2 * l;
        expect_geometry(*game, input->label_panel, 4, 4, 792, l + 2, "label");
        expect_geometry(*game, input->edit_panel, 4, l + 8, 792, e, "edit");
        expect_geometry(*game, input->ok_panel, 4, l + 8 + e + 4, 392, l + 4, "ok");
        expect_geometry(*game, input->cancel_panel, 404, l + 8 + e + 4, 392, l + 4, "cancel");
        ASSERT_TRUE(game->click_centre(input->cancel_panel));
        wait_result();
        ASSERT_TRUE(wait_restarted(mode + 1));
    }
}

TEST_F(Text_input_display, ok_delivers_the_typed_text_and_the_thread_restarts) {
    ASSERT_TRUE(show(0));
    EXPECT_EQ(input->shown.load(), 1);
    EXPECT_EQ(input->request.load(), 0);
    ASSERT_TRUE(run_tool("xdotool type --delay 20 abc"));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    Result result = wait_result();
    EXPECT_EQ(result.ok, 1);
    EXPECT_EQ(result.text, "abc");
    ASSERT_TRUE(wait_restarted(1));
    // The dialog's windows went; only the new run's layer window is left.
    EXPECT_TRUE(wait_until([&] { return game->child_count(game->window) == 1; }));

    // The new thread serves the next request; Cancel still carries the text.
    ASSERT_TRUE(show(0, "x"));
    ASSERT_TRUE(run_tool("xdotool key BackSpace type --delay 20 abc"));
    ASSERT_TRUE(game->click_centre(input->cancel_panel));
    ASSERT_TRUE(wait_until([&] { return result_count() == 2; }));
    EXPECT_EQ(results[1].ok, 0);
    EXPECT_EQ(results[1].text, "abc");
    ASSERT_TRUE(wait_restarted(2));
}

TEST_F(Text_input_display, editing_keys_change_the_text_at_the_caret) {
    ASSERT_TRUE(show(0, "hello"));
    // "hello" -> "hell" -> caret home, "ell" -> "eXll" -> "eXll!" -> "eXl!"
    ASSERT_TRUE(run_tool("xdotool key --delay 20 BackSpace Home Delete Right type X"));
    ASSERT_TRUE(run_tool("xdotool key --delay 20 End type '!'"));
    ASSERT_TRUE(run_tool("xdotool key --delay 20 Left Left Delete"));
    // Return ends a one-line dialog as OK does.
    ASSERT_TRUE(run_tool("xdotool key Return"));
    Result result = wait_result();
    EXPECT_EQ(result.ok, 1);
    EXPECT_EQ(result.text, "eXl!");
}

TEST_F(Text_input_display, multi_line_keeps_the_line_feed) {
    ASSERT_TRUE(show(1));
    ASSERT_TRUE(run_tool("xdotool type --delay 20 ab"));
    ASSERT_TRUE(run_tool("xdotool key Return type --delay 20 cd"));
    ASSERT_TRUE(run_tool("xdotool key Up End type --delay 20 X"));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    Result result = wait_result();
    EXPECT_EQ(result.ok, 1);
    EXPECT_EQ(result.text, "abX\ncd");
}

// A keyboard with keys for these characters, as a Japanese one has: xdotool
// rebinding a spare key for each character on the fly races the dialog.
TEST_F(Text_input_display, japanese_arrives_as_utf_8) {
    ASSERT_TRUE(game->bind_spare_keys({0x10065E5, 0x100672C, 0x1008A9E, 0x1003042}));
    ASSERT_TRUE(show(0));
    ASSERT_TRUE(run_tool("xdotool type --delay 20 '\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\x82'"));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    Result result = wait_result();
    EXPECT_EQ(result.ok, 1);
    EXPECT_EQ(result.text, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\x82");  // 日本語あ
}

// The password box looks exactly like a one-line box holding as many '*',
// and hands over the clear text.
TEST_F(Text_input_display, a_password_shows_masks_and_delivers_the_clear_text) {
    ASSERT_TRUE(show(0, "***"));
    const auto box = game->geometry(input->edit_panel);
    std::vector<uint32_t> masks;
    ASSERT_TRUE(wait_until([&] {
        masks = game->pixels(input->edit_panel, 0, 0, box.width, box.height);
        return !masks.empty();
    }));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    ASSERT_EQ(wait_result().text, "***");
    ASSERT_TRUE(wait_restarted(1));

    ASSERT_TRUE(show(0, "abc"));
    std::vector<uint32_t> clear = game->pixels(input->edit_panel, 0, 0, box.width, box.height);
    ASSERT_TRUE(game->click_centre(input->cancel_panel));
    ASSERT_TRUE(wait_until([&] { return result_count() == 2; }));
    ASSERT_TRUE(wait_restarted(2));
    EXPECT_NE(clear, masks);

    ASSERT_TRUE(show(2));
    ASSERT_TRUE(run_tool("xdotool type --delay 20 abc"));
    EXPECT_TRUE(wait_until([&] { return game->pixels(input->edit_panel, 0, 0, box.width, box.height) == masks; }));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    ASSERT_TRUE(wait_until([&] { return result_count() == 3; }));
    EXPECT_EQ(results[2].ok, 1);
    EXPECT_EQ(results[2].text, "abc");
}

// The label is drawn in its colours and shows only where its text lies.
TEST_F(Text_input_display, the_label_covers_only_its_text) {
    ASSERT_TRUE(show(0));
    const int l = input->line_height.load();
    std::vector<uint32_t> strip;
    ASSERT_TRUE(wait_until([&] {
        strip = game->pixels(game->window, 4, 4, 792, l);
        int blue = 0;
        for (uint32_t p : strip) blue += p == 0x0000FF;
        return blue > 0;
    }));
    int red = 0;
    for (uint32_t p : strip) red += (p & 0xFF0000) > 0x800000 && (p & 0xFFFF) < 0x4040;
    EXPECT_GT(red, 0) << "no text in the label's colour";
    // Past the text the game window shows through.
    EXPECT_EQ(game->pixel(game->window, 700, 4 + l / 2), 0x336666u);
}

TEST_F(Text_input_display, a_second_request_is_refused_while_one_shows) {
    ASSERT_TRUE(show(0, "first"));
    Text_input_param other = param("second");
    other.label = "other";
    bool other_called = false;
    other.callback = [&](int, std::string) { other_called = true; };
    EXPECT_FALSE(input->request_input(other, 1));
    EXPECT_EQ(input->label, "Your name");
    EXPECT_EQ(input->mode, 0);
    EXPECT_NE(zlt::test::read_file("Log.txt").find("text input: refused"), std::string::npos);
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    EXPECT_EQ(wait_result().text, "first");
    ASSERT_TRUE(wait_restarted(1));
    EXPECT_FALSE(other_called);
    // Once restarted, a request is taken again.
    EXPECT_TRUE(show(0));
}

TEST_F(Text_input_display, a_request_without_callback_still_closes) {
    Text_input_param p = param("x");
    p.callback.clear();
    ASSERT_TRUE(input->request_input(p, 0));
    ASSERT_TRUE(wait_until([&] { return input->ok_panel.load() != 0; }));
    ASSERT_TRUE(wait_until([&] { return game->geometry(input->ok_panel).viewable; }));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    EXPECT_TRUE(wait_restarted(1));
    EXPECT_EQ(input->edit_panel.load(), 0u);
}

TEST_F(Text_input_display, shutdown_with_a_dialog_open_joins_cleanly) {
    ASSERT_TRUE(show(1, "unsent"));
    pump->stop();
    input.reset();
    // The thread's connection went, and the dialog's windows with it.
    EXPECT_TRUE(wait_until([&] { return game->child_count(game->window) == 0; }));
    EXPECT_EQ(result_count(), 0u);
}

TEST_F(Text_input_display, closing_the_layer_window_ends_the_run) {
    ASSERT_TRUE(show(0));
    input->clear_parent();
    EXPECT_EQ(input->layer_window.load(), 0u);
    // The loop ends and is restarted, but without a game window nothing shows.
    EXPECT_TRUE(wait_until([&] { return pump->restarts.load() == 1; }));
    EXPECT_TRUE(wait_until([&] { return game->child_count(game->window) == 0; }));
    EXPECT_EQ(result_count(), 0u);
}

TEST_F(Text_input_display, dialog_after_dialog_each_shows_and_answers) {
    // Each closed dialog ends a run of the thread; the next run must find its
    // X requests intact.
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(show(0, std::to_string(round)));
        ASSERT_TRUE(game->click_centre(round % 2 == 0 ? input->ok_panel.load() : input->cancel_panel.load()));
        ASSERT_TRUE(wait_until([&] { return result_count() == static_cast<size_t>(round); }));
        ASSERT_TRUE(wait_restarted(round));
    }
    std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].ok, i % 2 == 1 ? 1 : 0);
        EXPECT_EQ(results[i].text, std::to_string(i + 1));
    }
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("X error"), std::string::npos);
}

// A dialog that cannot be built (here: no game window for the run) ends its
// request as Cancel with the initial text, and the thread restarts, which
// clears the showing flag that holds back the game's touches and keys.
TEST_F(Text_input_display, a_dialog_that_cannot_be_built_ends_as_cancel) {
    input->clear_parent();
    ASSERT_TRUE(wait_until([&] { return pump->restarts.load() == 1; }));
    ASSERT_TRUE(input->request_input(param("as it was"), 2));
    Result result = wait_result();
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.text, "as it was");
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Error : text input: the dialog cannot be shown; the request ends as Cancel."),
              std::string::npos);
    ASSERT_TRUE(wait_until([&] { return pump->restarts.load() == 2 && input->shown.load() == 0; }));
    // The game window is back: the run that found none still cancels the
    // next request, and the run after it shows dialogs again.
    ASSERT_TRUE(wait_until([&] { return input->process.channel.executing_count.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input->set_parent(game->window, server->get_name());
    ASSERT_TRUE(input->request_input(param("again"), 0));
    ASSERT_TRUE(wait_until([&] { return result_count() == 2; }));
    EXPECT_EQ(results[1].ok, 0);
    ASSERT_TRUE(wait_restarted(3));
    ASSERT_TRUE(show(0, "back"));
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    ASSERT_TRUE(wait_until([&] { return result_count() == 3; }));
    EXPECT_EQ(results[2].text, "back");
}

// Between a dialog's end and the main loop's restart of the thread nothing
// shows and nothing waits, yet requests are refused: the state a script's
// next request is kept through.
TEST_F(Text_input_display, closing_lasts_until_the_restart) {
    EXPECT_FALSE(input->is_closing());
    ASSERT_TRUE(show(0));
    EXPECT_FALSE(input->is_closing());
    pump->stop();
    ASSERT_TRUE(game->click_centre(input->ok_panel));
    wait_result();
    ASSERT_TRUE(wait_until([&] { return input->restart.load() != 0; }));
    EXPECT_TRUE(input->is_closing());
    const size_t logged = zlt::test::read_file("Log.txt").size();
    EXPECT_FALSE(input->try_request_input(param("later"), 0));
    EXPECT_EQ(zlt::test::read_file("Log.txt").size(), logged) << "a quiet refusal";
    pump = std::make_unique<zlt::test::Text_input_pump>(*input);
    ASSERT_TRUE(wait_until([&] { return input->shown.load() == 0; }));
    EXPECT_FALSE(input->is_closing());
    EXPECT_TRUE(input->try_request_input(param("later"), 0));
    EXPECT_FALSE(input->is_closing());
}
