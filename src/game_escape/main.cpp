// The player's program entry: the words after the program's name are its
// command line.
#include "game_escape/game_escape_command_line.h"
#include "game_escape/game_escape_program.h"

int main(int argc, char** argv) {
    using zlt::game_escape::Game_escape_command_line;
    return zlt::game_escape::Game_escape_program::run(Game_escape_command_line::join(argc, argv));
}
