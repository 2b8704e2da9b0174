/*
 * Checks how a command line becomes a start value: join glues the arguments after the program name
 * together, and read takes the project name from that text. Only an empty line asks for the
 * default.
 */
#include <gtest/gtest.h>

#include "game_escape/game_escape_command_line.h"

using zlt::game_basic::Game_basic_start_value;
using zlt::game_escape::Game_escape_command_line;

TEST(Game_escape_command_line, the_start_project_each_line_names) {
    struct Row {
        std::string line;
        int use_default;
        std::string project;
    };
    // Dots, dashes and slashes drop out of a name, repeated -p options run together ("-p a -p b"
    // gives "ab"), and a second blank after -p leaves the name empty.
    const Row rows[] = {
        {"", 1, ""},
        {"x", 0, ""},
        {"-p start_menu", 0, "start_menu"},
        {"-pfoo", 0, "foo"},
        {"-p  foo", 0, ""},
        {"-p foo-bar.x", 0, "foobarx"},
        {"-p a -p b", 0, "ab"},
        {"--pfoo", 0, ""},
        {"-p", 0, ""},
        {"-p ", 0, ""},
        {"x -p foo", 0, "foo"},
        {"-q -p 12", 0, "12"},
        {"-p ../../etc", 0, "etc"},
    };
    for (const Row& row : rows) {
        Game_basic_start_value value;
        Game_escape_command_line::read(row.line, value);
        EXPECT_EQ(value.use_default, row.use_default) << row.line;
        EXPECT_EQ(value.project, row.project) << row.line;
    }
}

TEST(Game_escape_command_line, words_after_the_program_name_join_with_one_blank) {
    const char* argv[] = {"zolta", "-p", "sample", "x"};
    EXPECT_EQ(Game_escape_command_line::join(4, argv), "-p sample x");
    EXPECT_EQ(Game_escape_command_line::join(1, argv), "");
}
