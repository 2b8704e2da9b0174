/*
 * Checks that asking a scene for a default object by type creates it under a fixed name with a
 * pointer back to the scene, and that later requests by type or by name return that same object.
 */
#include <gtest/gtest.h>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/data/game_basic_object_system_info.h"
#include "game_basic/scene/game_basic_root_scene.h"

using namespace zlt::game_basic;

// The root scene creates these objects by their fixed names.
TEST(Game_basic_data_registry, objects_are_created_once_under_their_names) {
    Game_basic_root_scene scene;
    Game_basic_object_data* data = scene.get_default_object<Game_basic_object_data>();
    Game_basic_object_resource_info* resources = scene.get_default_object<Game_basic_object_resource_info>();
    Game_basic_object_system_info* system_info = scene.get_default_object<Game_basic_object_system_info>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->default_name, "data");
    EXPECT_EQ(resources->default_name, "resource_info");
    EXPECT_EQ(system_info->default_name, "system_info");
    EXPECT_EQ(data->root_scene, &scene);
    EXPECT_EQ(scene.get_default_object<Game_basic_object_data>(), data);
    EXPECT_EQ(scene.find_object("resource_info"), resources);
    // Four requests by type and one by name leave three objects, so neither the repeat nor the
    // lookup added one.
    EXPECT_EQ(scene.get_object_map().size(), 3u);
}
