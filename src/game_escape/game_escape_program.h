#pragma once
#include <string>

namespace zlt::game_escape {

// The player from start to end: the allocation monitor, the main window
// with the player's root scene as its handler, the start value from the
// command line, the window at 800 x 480, the main loop, and the shutdown
// that ends with the allocation summary in the log.
class Game_escape_program {
public:
    // 0 after the window was closed (or SIGTERM/SIGINT/SIGHUP), 1 when it could not
    // open or another player holds the working directory.
    static int run(const std::string& command_line);

    // In the working directory; held for the whole run.
    static constexpr const char* lock_file_name = "zolta.lock";
};

}  // namespace zlt::game_escape
