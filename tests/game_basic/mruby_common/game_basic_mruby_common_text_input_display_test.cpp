// ZoltaCommonScene#show_text_input with the real host and the main window's
// dialog on a private Xvfb, over a plain window standing in for the game
// window; typed into and clicked with xdotool while a pump does the main
// loop's servicing of the dialog's thread.
// gtest before Xlib, whose macros clash with its names.
#include "game_basic/mruby_common/script_fixture.h"

#include <memory>
#include <string>

#include "framework/main_window/main_window_sdl.h"
#include "framework/support/gles_main_window.h"
#include "framework/support/text_input_pump.h"
#include "framework/support/x_test_server.h"
#include "framework/support/x_test_window.h"
#include "graphics/support/image_writer.h"

namespace zlt::test {
namespace {

// Each test gets its own X server, game window, dialog and pump. The script side sees the dialog
// only through the main window that make_root passes to the root scene, so window has to outlive
// that scene.
class Text_input_test : public Script_fixture {
protected:
    // The main window of the player, of which only the dialog is used here.
    class Root : public Test_root_scene {
    public:
        explicit Root(framework::Main_window* window) { main_window = window; }
    };

    std::unique_ptr<Test_root_scene> make_root() override { return std::make_unique<Root>(window.get()); }

    // The order matters: the server runs before any window is made, and the dialog knows its
    // parent before its process starts. The pump then services the dialog until its layer window
    // exists. Script_fixture::SetUp comes after that because make_root reads window.
    void SetUp() override {
        server = std::make_unique<X_test_server>();
        ASSERT_TRUE(server->is_running()) << "no private Xvfb";
        game = std::make_unique<X_test_window>(800, 480);
        ASSERT_NE(game->window, 0u);
        window = make_gles_main_window();
        dialog().set_parent(game->window, server->get_name());
        ASSERT_TRUE(dialog().process.init(16));
        pump = std::make_unique<Text_input_pump>(dialog());
        ASSERT_TRUE(wait_until([&] { return dialog().layer_window.load() != 0; }));
        Script_fixture::SetUp();
        load_library();
        // Without a block of its own, ask records [accepted, text] in $events. It returns what
        // show_text_input returns, which is why the tests compare it with $scene for a request
        // taken and with nil for one refused.
        ASSERT_TRUE(run("$scene = ZoltaCommonScene.new; $events = []\n"
                        "def ask(kind, text = '', &block)\n"
                        "  block ||= proc { |e| $events << [e.accepted, e.text] }\n"
                        "  $scene.show_text_input(kind, 'Your name', [255, 0, 0, 255], text, 'OK', 'Cancel', &block)\n"
                        "end"));
    }

    // Takes things down in the reverse order of SetUp: the pump holds a reference to the dialog
    // inside window, and the windows live on the server. SetUp may have failed before the pump was
    // made, hence the null check.
    void TearDown() override {
        Script_fixture::TearDown();
        if (pump) pump->stop();
        window.reset();
        game.reset();
        server.reset();
    }

    framework::Text_input_sdl_windows& dialog() { return window->text_input; }

    // Frames flow until the dialog's edit box shows.
    bool wait_dialog() {
        // A window id alone is not enough: the box must also be viewable before clicks and keys
        // are sent to it.
        return frames_until([&] {
            const unsigned long edit = dialog().edit_panel.load();
            return edit != 0 && game->geometry(edit).viewable;
        });
    }
    // Frames flow until the dialog has gone and its thread has restarted.
    bool wait_restarted() {
        // Both conditions are needed: shown drops to 0 when the dialog has gone, and a layer
        // window that is not 0 tells that the next run of the thread has built its own.
        return frames_until([&] { return dialog().shown.load() == 0 && dialog().layer_window.load() != 0; });
    }
    // xdotool's synchronous move waits for a motion that a pointer already
    // in place never makes: the pointer leaves the button first.
    bool click(unsigned long window) {
        return run_tool("xdotool mousemove --sync 0 0") && game->click_centre(window);
    }
    // The text stands between single quotes on the command line, so it must not hold one itself.
    bool type(const std::string& text) { return run_tool("xdotool type --delay 10 '" + text + "'"); }
    // Compares for equality, so count is the total since SetUp and not the number of new events.
    bool wait_events(size_t count) { return frames_until([&] { return query("$events.size") == std::to_string(count); }); }

    std::unique_ptr<X_test_server> server;
    std::unique_ptr<X_test_window> game;
    std::unique_ptr<framework::Main_window> window;
    std::unique_ptr<Text_input_pump> pump;
};

TEST_F(Text_input_test, each_kind_opens_its_box_and_a_password_is_masked) {
    // A kind may be a symbol or a string, and :number opens its box in the same mode as :text.
    struct Case {
        const char* kind;
        int mode;
    } cases[] = {{":text", 0}, {":multiline_text", 1}, {":password", 2}, {":number", 0}, {"'password'", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(query(std::string("ask(") + c.kind + ").equal?($scene)"), "true");
        ASSERT_TRUE(wait_dialog());
        EXPECT_EQ(dialog().mode, c.mode);
        ASSERT_TRUE(click(dialog().cancel_panel.load()));
        ASSERT_TRUE(wait_restarted());
    }
    const int line = dialog().line_height.load();
    // A password box shows as many '*' as it holds characters, never the text.
    std::vector<uint32_t> shown[2];
    const char* kinds[2] = {":password", ":text"};
    // The password abc must look like three stars, so a plain box holding *** is the picture to
    // compare it with.
    const char* texts[2] = {"abc", "***"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(query(std::string("ask(") + kinds[i] + ", '" + texts[i] + "').equal?($scene)"), "true");
        ASSERT_TRUE(wait_dialog());
        const unsigned long edit = dialog().edit_panel.load();
        const auto box = game->geometry(edit);
        EXPECT_EQ(box.height, 2 * line);
        // The read is repeated over further frames for as long as it gives no pixels.
        ASSERT_TRUE(frames_until([&] {
            shown[i] = game->pixels(edit, 0, 0, box.width, box.height);
            return !shown[i].empty();
        }));
        if (i == 0) {
            // The screenshot a reviewer looks at: the whole game window.
            const auto whole = game->geometry(game->window);
            std::vector<uint32_t> pixels = game->pixels(game->window, 0, 0, whole.width, whole.height);
            Png_picture picture;
            picture.width = static_cast<uint32_t>(whole.width);
            picture.height = static_cast<uint32_t>(whole.height);
            picture.color_type = 2;
            for (int y = 0; y < whole.height; ++y) {
                std::vector<unsigned char> row;
                for (int x = 0; x < whole.width; ++x) {
                    // Each pixel holds red, green and blue from the high byte down: 0x123456 gives
                    // the bytes 0x12, 0x34, 0x56. The row takes these three and drops the top
                    // byte.
                    const uint32_t p = pixels[static_cast<size_t>(y) * whole.width + x];
                    row.insert(row.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                           static_cast<unsigned char>(p)});
                }
                picture.rows.push_back(row);
            }
            write_file("password_dialog.png", write_png(picture));
        }
        ASSERT_TRUE(click(dialog().ok_panel.load()));
        ASSERT_TRUE(wait_restarted());
    }
    EXPECT_EQ(shown[0], shown[1]);
    // Five cancelled boxes from the first loop and two accepted ones from the second make 7. The
    // last two show that the script receives the real password, not its mask.
    ASSERT_TRUE(wait_events(7));
    EXPECT_EQ(query("$events.last(2)"), "[[true, \"abc\"], [true, \"***\"]]");
}

TEST_F(Text_input_test, cancel_gives_false_and_the_text) {
    ASSERT_EQ(query("ask(:text, 'start').equal?($scene)"), "true");
    ASSERT_TRUE(wait_dialog());
    // Two BackSpaces turn start into sta, and typing op gives staop. Cancel therefore hands over
    // the edited text, not the one the request began with.
    ASSERT_TRUE(run_tool("xdotool key --delay 10 BackSpace BackSpace"));
    ASSERT_TRUE(type("op"));
    ASSERT_TRUE(click(dialog().cancel_panel.load()));
    ASSERT_TRUE(wait_events(1));
    EXPECT_EQ(query("$events"), "[[false, \"staop\"]]");
}

TEST_F(Text_input_test, without_a_block_the_dialog_shows_and_its_result_goes_nowhere) {
    ASSERT_EQ(query("$scene.show_text_input(:text, 'a', [0, 0, 0, 255], 'x', 'OK', 'Cancel').equal?($scene)"), "true");
    ASSERT_TRUE(wait_dialog());
    ASSERT_TRUE(click(dialog().ok_panel.load()));
    ASSERT_TRUE(wait_restarted());
    frames(10);
    // The request still has an entry in the table, with nil where the block would be, and the
    // result leaves it there without logging an error.
    EXPECT_EQ(query("ZoltaCommonTable[:text_input_table].values"), "[nil]");
    EXPECT_EQ(log_text().find("Error : "), std::string::npos) << log_text();
}

TEST_F(Text_input_test, refused_requests_show_nothing_and_keep_nothing) {
    EXPECT_EQ(query("$scene.show_text_input(:text, 'a', [0, 0, 0, 255], '', 'OK') { }").rfind("raised ArgumentError", 0),
              0u);
    EXPECT_EQ(query("$scene.show_text_input('x', 'a', [0, 0, 0, 255], 5, 'OK', 'Cancel')").rfind("raised TypeError", 0),
              0u);
    // Setting @destroyed by hand makes the scene count as destroyed, and the call then answers nil
    // instead of raising.
    EXPECT_EQ(query("$d = ZoltaCommonScene.new; $d.instance_eval { @destroyed = true }; "
                    "$d.show_text_input(:text, 'a', [0, 0, 0, 255], '', 'OK', 'Cancel') { }"),
              "nil");
    // Twenty frames give a dialog opened by mistake the time to show before its absence is
    // checked.
    frames(20);
    EXPECT_EQ(dialog().shown.load(), 0);
    EXPECT_EQ(query("ZoltaCommonTable[:text_input_table]"), "{}");
    // One dialog at a time: a request while one shows is refused.
    ASSERT_EQ(query("ask(:text).equal?($scene)"), "true");
    ASSERT_TRUE(wait_dialog());
    EXPECT_EQ(query("ask(:text)"), "nil");
    // The size stays 1: the refused request has left no entry beside that of the dialog on show.
    EXPECT_EQ(query("ZoltaCommonTable[:text_input_table].size"), "1");
    EXPECT_NE(log_text().find("Warn : text input: refused, another request is waiting or showing."),
              std::string::npos);
}

TEST_F(Text_input_test, requests_one_after_the_other_get_their_own_ids_and_events) {
    // The second request is made inside the block of the first, so $second equals $scene only
    // after the first result has reached the script.
    ASSERT_TRUE(run("$second = nil\n"
                    "ask(:text, 'one') { |e| $events << e.text; $second = ask(:text, 'two') { |f| $events << f.text } }"));
    ASSERT_TRUE(wait_dialog());
    ASSERT_TRUE(click(dialog().ok_panel.load()));
    ASSERT_TRUE(frames_until([&] { return query("$second.equal?($scene)") == "true"; }));
    ASSERT_TRUE(wait_dialog());
    ASSERT_TRUE(click(dialog().ok_panel.load()));
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(query("$events"), "[\"one\", \"two\"]");
    // Entries stay after their results have come. Had the second request reused the first id, it
    // would have replaced that entry and the size would be 1.
    EXPECT_EQ(query("t = ZoltaCommonTable[:text_input_table]; [t.size, t.keys.uniq.size]"), "[2, 2]");
}

TEST_F(Text_input_test, a_request_made_while_the_last_dialog_closes_is_kept_until_the_restart) {
    ASSERT_TRUE(run("$second = nil\nask(:text, 'one') { |e| $second = ask(:text, 'two') }"));
    ASSERT_TRUE(wait_dialog());
    // The main loop does not restart the dialog's thread for now.
    pump->stop();
    ASSERT_TRUE(click(dialog().ok_panel.load()));
    ASSERT_TRUE(frames_until([&] { return query("$second.equal?($scene)") == "true"; }));
    EXPECT_TRUE(dialog().is_closing());
    // With no pump the thread is not restarted, so the accepted request has to wait: no edit box
    // may appear in these frames.
    frames(20);
    EXPECT_EQ(dialog().edit_panel.load(), 0u);
    pump = std::make_unique<Text_input_pump>(dialog());
    ASSERT_TRUE(wait_dialog());
    // The typed text lands behind the initial two, giving twokept, and Return accepts like the OK
    // button. The first block records nothing, so this is the only event.
    ASSERT_TRUE(type("kept"));
    ASSERT_TRUE(run_tool("xdotool key Return"));
    ASSERT_TRUE(wait_events(1));
    EXPECT_EQ(query("$events"), "[[true, \"twokept\"]]");
}

TEST_F(Text_input_test, a_name_then_password_chain_runs_twenty_times_and_no_password_is_logged) {
    // The two methods ask for each other from their blocks, and $n ends the chain after the
    // twentieth password, which makes 2 * 20 = 40 events.
    ASSERT_TRUE(run("$n = 0\n"
                    "def ask_name; ask(:text) { |e| $events << e.text; ask_password }; end\n"
                    "def ask_password; ask(:password) { |e| $events << e.text; $n += 1; ask_name if $n < 20 }; end\n"
                    "ask_name"));
    std::string expected = "[";
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "user" + std::to_string(i);
        const std::string password = "Pw" + std::to_string(i) + "secret";
        for (const std::string& text : {name, password}) {
            ASSERT_TRUE(wait_dialog());
            ASSERT_TRUE(type(text));
            ASSERT_TRUE(run_tool("xdotool key Return"));
            // The old box has to go before the next turn calls wait_dialog, or the next text could
            // be typed into it.
            ASSERT_TRUE(frames_until([&] { return dialog().edit_panel.load() == 0; }));
        }
        expected += (i > 0 ? ", \"" : "\"") + name + "\", \"" + password + "\"";
    }
    ASSERT_TRUE(wait_events(40));
    EXPECT_EQ(query("$events"), expected + "]");
    const std::string log = log_text();
    // Every password ends in the same word, so one search of the log covers all twenty.
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(Text_input_test, a_result_after_the_game_has_gone_reaches_nothing) {
    ASSERT_EQ(query("ask(:text).equal?($scene)"), "true");
    ASSERT_TRUE(wait_dialog());
    // The game goes while its dialog is still open. From here on wait_until is used, since there
    // is no root scene left to run frames.
    root.reset();
    ASSERT_TRUE(click(dialog().ok_panel.load()));
    ASSERT_TRUE(wait_until([&] { return dialog().shown.load() == 0; }));
    EXPECT_NE(log_text().find("text input: a result came after its game had ended; dropped."), std::string::npos);
}

TEST_F(Text_input_test, a_dialog_that_cannot_be_built_ends_as_cancel_and_input_comes_back) {
    // A fresh run of the dialog's thread over a window that does not exist.
    dialog().clear_parent();
    // The restart is awaited before the new parent is set, so that the bad window id meets a fresh
    // run of the thread.
    ASSERT_TRUE(wait_until([&] { return pump->restarts.load() >= 1; }));
    dialog().set_parent(0x7fffff0, server->get_name());
    ASSERT_EQ(query("ask(:text, 'as it was').equal?($scene)"), "true");
    ASSERT_TRUE(wait_events(1));
    // The failure reaches the block as a Cancel with the initial text unchanged, so the script
    // needs no separate case for it.
    EXPECT_EQ(query("$events"), "[[false, \"as it was\"]]");
    EXPECT_NE(log_text().find("Error : text input: the dialog cannot be shown; the request ends as Cancel."),
              std::string::npos);
    // The thread restarted: touches and keys go through again.
    EXPECT_TRUE(frames_until([&] { return dialog().shown.load() == 0; }));
}

}  // namespace
}  // namespace zlt::test
