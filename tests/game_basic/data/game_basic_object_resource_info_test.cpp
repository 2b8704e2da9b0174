/*
 * Checks how one resource info object files the materials and codes handed to it. A record is
 * found by its text name or key and, in a second table, by its numeric id, so the tests repeat a
 * name, a key or an id and compare what each table still holds. Codes reach the id table only with
 * a positive id. Every test builds its own objects, so no state carries over to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/data/game_basic_object_system_info.h"

using zlt::game_basic::Game_basic_object_resource_info;
using zlt::game_basic::Game_basic_object_system_info;

TEST(Game_basic_object_resource_info, material_added_twice_keeps_the_second) {
    Game_basic_object_resource_info info;
    info.add_material(5, "cache/a.png", "p1:hero", "png");
    info.add_material(6, "cache/b.jpg", "p1:hero", "jpg");
    ASSERT_EQ(info.materials.size(), 1u);
    const auto* found = info.find_material_from_name("p1:hero");
    // Stops the test on a miss, since the lines below dereference the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 6);
    EXPECT_EQ(found->id_text, "6");
    EXPECT_EQ(found->path, "cache/b.jpg");
    EXPECT_EQ(found->name, "p1:hero");
    EXPECT_EQ(found->filetype, "jpg");
    // By id both calls left a record; id 5 keeps the first.
    EXPECT_EQ(info.materials_by_id.at(5).path, "cache/a.png");
    EXPECT_EQ(info.materials_by_id.at(6).path, "cache/b.jpg");
}

TEST(Game_basic_object_resource_info, unknown_material_is_null_and_inserts_nothing) {
    Game_basic_object_resource_info info;
    info.add_material(1, "x.png", "p:x", "png");
    EXPECT_EQ(info.find_material_from_name("p:y"), nullptr);
    EXPECT_EQ(info.find_material_from_name(""), nullptr);
    // A lookup through a map's operator[] would leave a default record behind for each of the two
    // misses and raise this count to 3.
    EXPECT_EQ(info.materials.size(), 1u);
}

TEST(Game_basic_object_resource_info, system_materials_share_id_zero) {
    Game_basic_object_resource_info info;
    info.add_material(0, "system/materials/images/a.png", "system:a", "png");
    info.add_material(0, "system/materials/images/b.png", "system:b", "png");
    EXPECT_EQ(info.materials.size(), 2u);
    // Both names stay, but id 0 has room for one record, so the second call replaced the first
    // there.
    ASSERT_EQ(info.materials_by_id.size(), 1u);
    EXPECT_EQ(info.materials_by_id.at(0).name, "system:b");
    EXPECT_EQ(info.materials_by_id.at(0).id_text, "0");
}

TEST(Game_basic_object_resource_info, codes_by_key_and_by_id) {
    struct Case {
        int project_id;
        int code_id;
        const char* key;
        bool by_id;
    };
    // 7 and 2147483647 are positive and are filed by id as well; 0 and -4 are filed by key alone.
    const Case cases[] = {
        {12, 7, "p12 :main.rb", true},
        {0, 0, "start_menu :start.rb", false},
        {3, -4, "p3 :neg.rb", false},
        {2147483647, 2147483647, "big :max.rb", true},
    };
    Game_basic_object_resource_info info;
    // All rows go in before the first check, so a later row that disturbed an earlier one would
    // show.
    for (const Case& c : cases) info.add_code(c.project_id, c.code_id, c.key, "name");
    for (const Case& c : cases) {
        const auto& code = info.codes.at(c.key);
        EXPECT_EQ(code.code_id, c.code_id);
        EXPECT_EQ(code.code_id_text, std::to_string(c.code_id));
        EXPECT_EQ(code.project_id, c.project_id);
        EXPECT_EQ(code.project_id_text, std::to_string(c.project_id));
        EXPECT_EQ(code.code_name, "name");
        EXPECT_EQ(code.key, c.key);
        EXPECT_EQ(info.codes_by_id.count(c.code_id), c.by_id ? 1u : 0u) << c.key;
    }
    EXPECT_EQ(info.codes_by_id.size(), 2u);
}

TEST(Game_basic_object_resource_info, code_with_same_key_is_replaced) {
    Game_basic_object_resource_info info;
    info.add_code(1, 10, "p :a.rb", "a.rb");
    // Same key, new id: the key table ends with the record of id 11 alone, the id table with two
    // entries.
    info.add_code(1, 11, "p :a.rb", "a2.rb");
    ASSERT_EQ(info.codes.size(), 1u);
    EXPECT_EQ(info.codes.at("p :a.rb").code_id, 11);
    EXPECT_EQ(info.codes.at("p :a.rb").code_name, "a2.rb");
    // The id table keeps every positive id it was given.
    EXPECT_EQ(info.codes_by_id.size(), 2u);
    EXPECT_EQ(info.codes_by_id.at(11).code_name, "a2.rb");
}

TEST(Game_basic_object_resource_info, passive_object_and_default_names) {
    Game_basic_object_resource_info info;
    EXPECT_TRUE(info.init());
    info.step();
    EXPECT_STREQ(Game_basic_object_resource_info::get_default_name(), "resource_info");

    Game_basic_object_system_info system_info;
    EXPECT_TRUE(system_info.init());
    system_info.step();
    EXPECT_TRUE(system_info.value.isObject());
    EXPECT_TRUE(system_info.value.empty());
    // Has to come after the empty() check: operator[] on a non-const Json::Value inserts a null
    // member for a missing name.
    EXPECT_TRUE(system_info.value["images"].isNull());
    EXPECT_STREQ(Game_basic_object_system_info::get_default_name(), "system_info");
}
