/*
 * Turns the program's arguments into one line and scans it character by character for "-p", whose
 * word is appended to the project name in the start value.
 */
#include "game_escape/game_escape_command_line.h"

namespace zlt::game_escape {

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string Game_escape_command_line::join(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

void Game_escape_command_line::read(const std::string& line, game_basic::Game_basic_start_value& value) {
    if (line.empty()) return;
    // Done before the scan, so a line without "-p" clears it too.
    value.use_default = 0;
    const size_t end = line.size();
    size_t at = 0;
    while (at < end) {
        if (line[at] != '-') {
            ++at;
            continue;
        }
        // A "-" takes its next character with it, so "--p" starts nothing.
        if (at + 1 >= end) return;
        if (line[at + 1] != 'p') {
            at += 2;
            continue;
        }
        at += 2;
        if (at >= end) return;
        if (line[at] == ' ' && ++at >= end) return;
        for (;; ++at) {
            if (at >= end) return;
            if (line[at] == ' ') {
                ++at;
                break;
            }
            // Other characters are dropped without ending the word: "-p my-game" gives "mygame". A
            // second "-p" adds to the same name.
            if (is_name_char(line[at])) value.project += line[at];
        }
    }
}

}  // namespace zlt::game_escape
