#include "game_basic/mruby/game_basic_mruby_error.h"

#include <string>

#include "game_basic/mruby_common/game_fixture.h"

namespace zlt::test {
namespace {

// The "(zolta)" errors as a script of a downloaded project meets them: the
// RuntimeError's message byte for byte, and the Error line logged before.
class Error_text_test : public Game_fixture {
protected:
    // The class and message of what `call` raises in project 7.
    std::string raised(const std::string& call) {
        if (!run_in(7, "$zlt_raised = begin\n" + call + "\n'nothing'\nrescue Exception => e\n"
                       "\"#{e.class}: #{e.message}\"\nend\n"))
            return "(did not end)";
        return read_global("$zlt_raised");
    }
};

TEST_F(Error_text_test, each_text_reaches_the_script_whole) {
    start_scripts();
    struct Row {
        const char* call;
        const char* message;
    };
    const Row rows[] = {
        {"L.add_library(id: 12)", "cannot call add_library here.(zolta)"},
        {"L.save_data('a' * 256, 1)", "too long data name256.(zolta)"},
        {"L.save_data('high-score', 1)", "cannot use '-' in data name.(zolta)"},
        {"L.load_data(:x, \"a\\tb\")", "cannot use '\\x09' in data name.(zolta)"},
        {"L.save_data('ok', 1..2)", "cannot convert type \"Range\" to save.(zolta)"},
        {"L.save_data('ok', [Float::NAN])", "cannot convert value \"NaN\" to save.(zolta)"},
        {"L.save_data('ok', {1 => 2})", "cannot convert key type \"Integer\" to save.(zolta)"},
        {"game.change_project(0)", "change_project: project id 0 is outside 1 to 2147483647.(zolta)"},
        {"game.change_project('a-b')",
         "change_project: project name \"a-b\" is not ASCII letters, digits and \"_\".(zolta)"},
        {"game.collision_group_pair(2**40, 1, true)", "collision_group_pair: a group is outside the int range.(zolta)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(raised(row.call), std::string("RuntimeError: ") + row.message) << row.call;
        // Logged without the mark.
        std::string line = std::string("Error : ") + row.message;
        line.replace(line.size() - 7, 7, "\n");
        EXPECT_NE(log_text().find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zlt::test
