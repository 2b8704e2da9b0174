/*
 * Checks what the basic script library defines and when its code takes effect. Each test queues
 * the library, or the start menu setup before it, ahead of the first frame, then evaluates Ruby
 * expressions through query, which steps frames until the answer is ready. Answers come back as
 * inspect text, so expected values are written the way Ruby prints them.
 */
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {
namespace {

class Api_test : public Script_fixture {};

TEST_F(Api_test, InitDefinesTheClassTreeAndTheCommonTable) {
    load_library();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"ZoltaCommonTable[:fiber_mode]", "0"},
        {"ZoltaCommonTable[:variable_table]", "{}"},
        {"ZoltaCommonObject.superclass", "Object"},
        {"ZoltaCommonSprite.superclass.superclass", "Object"},
        {"[ZoltaCommon, ZoltaCommonLoader, ZoltaCommonScene, ZoltaCommonSprite, ZoltaCommonSpriteTemplate, "
         "ZoltaCommonCommands, ZoltaCommonVariable, ZoltaCommonGame, ZoltaCommonConfig, ZoltaCommonHttp, "
         "ZoltaCommonLogin, ZoltaCommonLogger, ZoltaCommonFiber, ZoltaCommonTestFunctions]"
         ".all? { |c| c.superclass == ZoltaCommonObject }",
         "true"},
        {"ZoltaCommon.respond_to?(:call_callback)", "true"},
        {"ZoltaCommonTable.key?(:http_table)", "false"},
    };
    for (const auto& [expression, expected] : rows) EXPECT_EQ(query(expression), expected) << expression;
    EXPECT_EQ(api->get_api_state(), 3);
}

TEST_F(Api_test, TheStartMenuGetsItsTableAtOnceAndItsDefinitionsAsAJob) {
    ASSERT_TRUE(api->init_start_menu());
    // No frame has run since init_start_menu, so the state must already be 2 when it returns; the
    // definitions follow later, once the queries below step frames.
    EXPECT_EQ(api->get_api_state(), 2);
    EXPECT_EQ(host->is_start_menu(), true);
    load_library();
    EXPECT_EQ(query("ZoltaCommonTable[:http_table]"), "{}");
}

TEST_F(Api_test, TheLibraryRunsBeforeCodeQueuedAfterIt) {
    load_library();
    // The answer 5 shows that the constructor itself runs the block up to its first Fiber.yield,
    // with the array's element as a. A later frame resumes it and adds 5 again, giving 10.
    EXPECT_EQ(query("$n = 0; ZoltaCommonFiber.new(proc { |a| $n += a; Fiber.yield; $n += a }, 2, [5]); $n"), "5");
    frame();
    frame();
    EXPECT_EQ(query("$n"), "10");
    EXPECT_EQ(query("[ZoltaCommonEventTouchDown.new(:s, 1, 2).x, ZoltaCommonEventCollision.new(:a, :b).pair]"),
              "[1, [:a, :b]]");
}

}  // namespace
}  // namespace zlt::test
