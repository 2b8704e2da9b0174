#pragma once
#include <atomic>
#include <cstdint>

#include <boost/function.hpp>

union SDL_Event;

namespace zlt::framework {
class Main_window;
}

namespace zlt::game_escape {

// The player's one main loop, on the main thread: every pending SDL event
// goes to the window's event handler, then, while the window is active and
// the renderer up, one frame (the handler's step, the text-input worker's
// servicing, the present). It has no timer: the handler's step waits for
// the script frame, the present for the display.
class Game_escape_main_loop {
public:
    explicit Game_escape_main_loop(framework::Main_window& window) : window(window) {}

    // Passes until the window's quit flag is set.
    void run();
    void run_pass();
    void handle_event(const SDL_Event& event);
    void run_frame();
    void service_text_input();

    // SIGTERM and SIGINT end the loop as a closed window does. Set before
    // SDL_Init, which keeps a handler it finds.
    static void install_quit_signals();
    static bool is_quit_signalled();

    // Called at the end of every pass; after every restart of the text-input worker.
    boost::function<void()> on_pass;
    boost::function<void()> on_text_input_restart;

private:
    framework::Main_window& window;
};

}  // namespace zlt::game_escape
