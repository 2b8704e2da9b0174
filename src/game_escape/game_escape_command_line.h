#pragma once
#include <string>

#include "game_basic/game_basic_start_value.h"

namespace zlt::game_escape {

// The player's command line: the words after the program's name, joined by
// one blank. "-p" names a start project for the start menu.
class Game_escape_command_line {
public:
    static std::string join(int argc, const char* const* argv);
    // A non-empty line clears use_default; each "-p" (one blank after it is
    // skipped) appends the ASCII letters, digits and "_" of the following
    // word to the start project's name.
    static void read(const std::string& line, game_basic::Game_basic_start_value& value);
};

}  // namespace zlt::game_escape
