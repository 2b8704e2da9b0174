#pragma once
#include <atomic>
#include <cstdint>

#include <boost/function.hpp>

#include "game_escape/game_escape_frame_pacer.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::game_escape {

// The player's one main loop, on the main thread: the window processes every
// pending event of the window system, then, while the window is active and
// the renderer up, one frame (the handler's step, the text-input worker's
// servicing, the present), then the wait for the next frame's deadline where
// the present does not wait for the display itself. Input is taken every
// pass; a window not shown is paced all the same.
class Game_escape_main_loop {
public:
    // Presents overlap the next pass: where frames are read back from the
    // device, it draws a frame and the frame goes to the window while the
    // loop makes the next.
    explicit Game_escape_main_loop(framework::Main_window& window);

    // Passes until the window's quit flag is set.
    void run();
    void run_pass();
    void run_frame();
    void service_text_input();

    // Paces the loop as asked: at the display's refresh rate (60 a second
    // where it is not known), at a rate of its own, or not at all. For the
    // display's rate a GPU's swap waits for the blank and the deadlines only
    // stand by; at a rate of its own they set the pace, the blank only
    // bounding it. Call after the window's init.
    void set_pace(const Game_escape_frame_pacer::Setting& setting);

    // SIGTERM, SIGINT and SIGHUP end the loop as a closed window does. Set before
    // the window's init: the window system keeps a handler it finds.
    static void install_quit_signals();
    static bool is_quit_signalled();

    // True while the handler shows a loading screen: its passes do not keep
    // the pace (a millisecond apart, and a swap that waits for the display's
    // blank does not then), so that a start or a project switch is not one
    // display period a loading step. Unset: every pass keeps the pace.
    boost::function<bool()> is_loading;
    // Called at the end of every pass; after every restart of the text-input worker.
    boost::function<void()> on_pass;
    boost::function<void()> on_text_input_restart;

    Game_escape_frame_pacer pacer;

private:
    framework::Main_window& window;
    // The pace is the display's: a present that waits for the blank sets it.
    bool pace_by_blank = false;
    bool paced = false;
    bool loading_pace = false;
};

}  // namespace zlt::game_escape
