// The method tables as contracts: the MRB_ARGS value each row gives the
// interpreter, and the thread each row names, which the checking builds
// (debug, and the sanitizer trees) assert.
#include <mruby.h>
#include <mruby/string.h>

#include <cstdlib>
#include <string>

#include "game_basic/mruby/game_basic_mruby_bridge.h"
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {
namespace {

using game_basic::Game_basic_mruby_bridge;

class Method_test : public Script_fixture {};

TEST_F(Method_test, TheInterpreterChecksANoArgumentSpecAndLeavesTheOthersToTheMethod) {
    struct Row {
        const char* call;
        const char* answer;
    } rows[] = {
        // MRB_ARGS_NONE: refused before the method runs.
        {"game.env(1)", "raised ArgumentError: wrong number of arguments (given 1, expected 0)"},
        {"ZoltaCommon.get_window_image(:a)", "raised ArgumentError: wrong number of arguments (given 1, expected 0)"},
        // MRB_ARGS_REQ: the method's own reading refuses what is missing.
        {"ZoltaCommon.wait_time", "raised ArgumentError: wrong number of arguments (given 0, expected 1)"},
        // MRB_ARGS_ANY: a method that reads nothing lets a script pass anything, as it always has.
        {"game.get_argument(1, 2)", "nil"},
    };
    for (const Row& row : rows) EXPECT_EQ(query(row.call), row.answer) << row.call;
}

// The test thread plays the main thread here: with every job run, the
// script worker idles, and a call into the interpreter from this thread is
// what a mis-threaded engine call would be.
TEST_F(Method_test, AScriptThreadMethodCalledOffTheScriptWorkerEndsTheProcess) {
    if (!Game_basic_mruby_bridge::thread_checks) GTEST_SKIP() << "thread checks are compiled out of this build";
    ASSERT_TRUE(drain());
    mrb_state* mrb = host->get_mrb();
    EXPECT_DEATH(mrb_funcall(mrb, mrb_top_self(mrb), "game", 0),
                 "script method game ran on a thread that is not its host's script worker");
    // String#inspect touches only the interpreter: its row allows any thread.
    EXPECT_EXIT(
        {
            mrb_value text = mrb_funcall(mrb, mrb_str_new_lit(mrb, "a\tb"), "inspect", 0);
            const bool right = mrb_string_p(text) && std::string(RSTRING_PTR(text), RSTRING_LEN(text)) == "\"a\\tb\"";
            std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zlt::test
