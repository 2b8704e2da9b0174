/*
 * Exercises the base types by themselves: their methods can be called with no setup beyond
 * construction, and the results checked are what a derived type inherits if it replaces nothing. A
 * second test covers the JSON value that global data holds.
 */
#include <gtest/gtest.h>

#include "game_basic/game_basic_command_base_template.h"
#include "game_basic/game_basic_global_data.h"
#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_object_http_response.h"
#include "game_basic/game_basic_start_value.h"
#include "game_basic/game_basic_subscene_base_template.h"

namespace {

using namespace zlt::game_basic;

TEST(Game_basic_interfaces, the_bases_do_nothing_and_a_base_command_never_finishes) {
    Game_basic_object_base object;
    EXPECT_TRUE(object.init());
    object.stop();
    object.step();
    object.sync();

    Game_basic_command_base command;
    // Asked three times, as a single false would not rule out a command that ends a frame later.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(command.run());

    Game_basic_subscene_base subscene;
    EXPECT_FALSE(subscene.is_loading());
    EXPECT_FALSE(subscene.is_project_loading());
    EXPECT_TRUE(subscene.add_project("", 12, 1, 0));

    Game_basic_object_http_response response;
    response.on_response(1, 200, {}, {});

    Game_basic_start_value start;
    EXPECT_EQ(start.use_default, 1);
    EXPECT_EQ(start.project, "");
}

TEST(Game_basic_interfaces, global_data_keeps_the_type_a_project_switch_wrote) {
    Game_basic_global_data data;
    EXPECT_TRUE(data.value.isObject());
    EXPECT_TRUE(data.value.empty());
    data.value["next_project"] = 1234;
    EXPECT_TRUE(data.value["next_project"].isInt());
    // Assigning to a Json::Value replaces its type along with its content, so the member turns
    // from int to string.
    data.value["next_project"] = "start_menu";
    EXPECT_TRUE(data.value["next_project"].isString());
}

}  // namespace
