// The main window's failures and its ownership of the handler, without a
// display: SDL's dummy video driver opens no X window, so there is no native
// window for the renderer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "framework/main_window/main_window_sdl.h"
#include "framework/support/gles_main_window.h"
#include "support/test_support.h"

using zlt::framework::Main_window;

namespace {

// Adds one to the caller's counter when it is deleted. It keeps a reference, so the counter must
// outlive the handler and the window that owns it.
class Counting_handler : public zlt::framework::Event_handler_base {
public:
    explicit Counting_handler(int& deleted) : deleted(deleted) {}
    ~Counting_handler() override { ++deleted; }
    int& deleted;
};

// Searches the whole of Log.txt, so the same text logged by an earlier step would match too. A
// failure prints the full log.
void expect_logged(const std::string& text) {
    EXPECT_NE(zlt::test::read_file("Log.txt").find(text), std::string::npos) << zlt::test::read_file("Log.txt");
}

}  // namespace

TEST(Main_window, without_a_native_window_nothing_starts) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        Main_window window(zlt::test::gles_backends());
        EXPECT_FALSE(window.init(800, 480));
        EXPECT_EQ(window.initialized, 0);
        EXPECT_FALSE(window.renderer.is_initialized());
        EXPECT_EQ(window.text_input.process.channel.started, 0);
        EXPECT_EQ(window.text_input.parent.load(), 0u);
    }
    // The window has left its scope by now, so its destructor ran before SDL was shut down.
    SDL_Quit();
    // SDL has no error text for it: the message, "", ". ", the source.
    expect_logged("Error : SDL_GetWMInfo fail. .  file:framework/main_window/main_window_sdl, line:");
}

TEST(Main_window, sdl_that_cannot_start_is_reported) {
    // Overwrites the driver name an earlier test in this process may have set. SDL knows no driver
    // of this name, so its start fails.
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        Main_window window(zlt::test::gles_backends());
        EXPECT_FALSE(window.init(800, 480));
        EXPECT_EQ(window.initialized, 0);
        EXPECT_EQ(window.active, 0);
    }
    SDL_Quit();
    expect_logged("Error : SDL_Init fail. ");
    expect_logged(" file:framework/main_window/main_window_sdl, line:");
}

TEST(Main_window, a_new_handler_replaces_and_deletes_the_old_one) {
    int first_deleted = 0;
    int second_deleted = 0;
    {
        Main_window window(zlt::test::gles_backends());
        EXPECT_EQ(window.event_handler, nullptr);
        EXPECT_EQ(window.rotation.value, 0);
        // The window takes a raw pointer and deletes it, so handlers must come from new. The
        // second call takes first_deleted from 0 to 1; the second handler lives until the window
        // leaves its scope.
        window.set_event_handler(new Counting_handler(first_deleted));
        window.set_event_handler(new Counting_handler(second_deleted));
        EXPECT_EQ(first_deleted, 1);
        EXPECT_EQ(second_deleted, 0);
    }
    EXPECT_EQ(second_deleted, 1);
}
