/*
 * Asks for the platform table and the start project's name from scripts, and compares the answers
 * with uname and the root scene's start value. The table is one shared object, so a change made
 * through one game object is seen through the next. The start project's name can be asked for only
 * after init_start_menu and a drain, which the tests run in that order.
 */
#include "game_basic/mruby_common/script_fixture.h"

#include <sys/utsname.h>

#include <string>

namespace zlt::test {
namespace {

class Game_env_test : public Script_fixture {};

TEST_F(Game_env_test, DescribesThePlatformInOneTableForEveryCall) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0;
    unsigned minor = 0;
    // Keeps the first two numbers of the release: "6.8.0-45-generic" gives 6 and 8, expected as
    // "6.8".
    std::sscanf(names.release, "%u.%u", &major, &minor);
    EXPECT_EQ(query("ZoltaCommonGame.new.env"),
              "{:os=>:linux, :player_type=>:linux, :os_verison=>\"" + std::to_string(major) + "." +
                  std::to_string(minor) + "\", :product_name=>\"no_name\"}");
    EXPECT_EQ(query("ZoltaCommonGame.new.env.equal?(ZoltaCommonTable[:env])"), "true");
    // A change a script makes stays for the project.
    EXPECT_EQ(query("ZoltaCommonGame.new.env[:mine] = 1; ZoltaCommonGame.new.env[:mine]"), "1");
}

TEST_F(Game_env_test, TheStartProjectNameIsOnlyTheStartMenus) {
    EXPECT_EQ(query("ZoltaCommonGame.new.respond_to?(:get_start_project_name)"), "false");
    ASSERT_TRUE(api->init_start_menu());
    ASSERT_TRUE(drain());
    EXPECT_EQ(query("ZoltaCommonGame.new.respond_to?(:get_start_project_name)"), "true");
}

TEST_F(Game_env_test, TheStartProjectNameIsTakenOnce) {
    auto* start = root->get_start_value();
    start->use_default = 0;
    start->project = "puzzle_1";
    ASSERT_TRUE(api->init_start_menu());
    ASSERT_TRUE(drain());
    EXPECT_EQ(query("ZoltaCommonGame.new.get_start_project_name"), "[false, \"puzzle_1\"]");
    // The first call set use_default to 1, so the flag is now true while the name stays.
    EXPECT_EQ(query("ZoltaCommonGame.new.get_start_project_name"), "[true, \"puzzle_1\"]");
    EXPECT_EQ(start->use_default, 1);
}

TEST_F(Game_env_test, AnEmptyCommandLineAlwaysAnswersTheDefault) {
    ASSERT_TRUE(api->init_start_menu());
    ASSERT_TRUE(drain());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(query("ZoltaCommonGame.new.get_start_project_name"), "[true, \"\"]");
}

}  // namespace
}  // namespace zlt::test
