/*
 * Checks the helpers that read a project's description and code files, with literal JSON and no
 * player or service. Most cases are tables: a text is parsed by the helper below, handed to one
 * function, and the result is compared with the row. The functions share no state here, so the
 * order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "game_escape/sub_scene/game_escape_project_json.h"

using zlt::game_escape::Game_escape_project_json;

namespace {

// Uses EXPECT and not ASSERT, which cannot stand in a function that returns a value. After a
// failed parse the caller goes on with whatever `value` holds, and the message shows the text.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Game_escape_project_json::parse(text, value)) << text;
    return value;
}

}  // namespace

// Strings are read as numbers, with leading spaces and trailing text allowed: "  320" gives 320
// and "200px" gives 200. A side outside 1 to 4096 replaces both sides by 800 x 450 and sets
// fell_back, so "abc" with 480 does not keep the 480. Missing members, a boolean or an array take
// the default without setting it.
TEST(Game_escape_project_json, screen_sizes) {
    struct Row {
        std::string description;
        uint32_t width;
        uint32_t height;
        bool fell_back;
    };
    const Row rows[] = {
        {R"({"screen": {"width": "640", "height": 480}})", 640, 480, false},
        {R"({"screen": {"width": 480, "height": 480}})", 480, 480, false},
        {R"({"screen": {"width": "  320", "height": "200px"}})", 320, 200, false},
        {R"({})", 800, 450, false},
        {R"({"screen": {}})", 800, 450, false},
        {R"({"screen": {"width": true, "height": [1]}})", 800, 450, false},
        {R"({"screen": {"width": "abc", "height": 480}})", 800, 450, true},
        {R"({"screen": {"width": -1, "height": 480}})", 800, 450, true},
        {R"({"screen": {"width": 5000, "height": 480}})", 800, 450, true},
        {R"({"screen": {"width": 2147483648, "height": 480}})", 800, 450, true},
        {R"({"screen": {"width": 18446744073709551615, "height": 480}})", 800, 450, true},
        {R"({"screen": {"width": 4096, "height": 1}})", 4096, 1, false},
    };
    for (const Row& row : rows) {
        // Starting from 0 x 0 shows that the function fills in the defaults itself.
        uint32_t width = 0, height = 0;
        bool fell_back = false;
        Game_escape_project_json::get_screen_size(parsed(row.description), width, height, fell_back);
        EXPECT_EQ(width, row.width) << row.description;
        EXPECT_EQ(height, row.height) << row.description;
        EXPECT_EQ(fell_back, row.fell_back) << row.description;
    }
}

// An empty key means nothing is broken. from_web picks the shape the entries must have: objects
// for a downloaded project, plain file names for one of the player's own, and each shape is
// refused in the other case. Indexes count from 0, so a 5 after one good code is reported as
// codes[1]. Ids run up to 2147483647; the row with one more is refused.
TEST(Game_escape_project_json, the_first_key_of_the_wrong_type) {
    struct Row {
        std::string description;
        bool from_web;
        std::string key;
    };
    const Row rows[] = {
        {R"({"codes": [{"id": 1}], "materials": [{"id": 2, "name": "a", "filetype": "png", "image_url": "u"}]})", true, ""},
        {R"({"codes": ["start.rb"], "materials": ["a.png"], "category_id": 3})", false, ""},
        {R"([])", true, "json"},
        {R"("text")", true, "json"},
        {R"({"screen": "big"})", true, "screen"},
        {R"({"screen": [800, 450]})", true, "screen"},
        {R"({"category_id": "3"})", true, "category_id"},
        {R"({"codes": {"id": 1}})", true, "codes"},
        {R"({"codes": [{"id": 1}, 5]})", true, "codes[1]"},
        {R"({"codes": [{"id": -1}]})", true, "codes[0]"},
        {R"({"codes": [{"id": 2147483648}]})", true, "codes[0]"},
        {R"({"codes": [{"id": 1.5}]})", true, "codes[0]"},
        {R"({"codes": [{"id": 1}]})", false, "codes[0]"},
        {R"({"codes": ["start.rb"]})", true, "codes[0]"},
        {R"({"materials": [{"id": 2, "name": "a", "filetype": 7, "image_url": "u"}]})", true, "materials[0]"},
        {R"({"materials": [{"id": 2, "name": "a", "filetype": "png"}]})", true, "materials[0]"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Game_escape_project_json::find_broken_key(parsed(row.description), row.from_web), row.key)
            << row.description;
}

TEST(Game_escape_project_json, texts_that_do_not_parse_whole) {
    Json::Value value;
    // 2000 nested arrays that are not closed. The deep nesting has to come back as false like the
    // other texts, since an exception leaving parse would fail the test.
    const std::string deep(2000, '[');
    for (const std::string& text : {std::string(""), std::string("{"), std::string("{\"a\": 1} x"), std::string("nul"), deep})
        EXPECT_FALSE(Game_escape_project_json::parse(text, value)) << text;
    // Comments are part of the accepted syntax, while text after the closing brace is not.
    EXPECT_TRUE(Game_escape_project_json::parse("// note\n{\"a\": /* one */ 1}", value));
    EXPECT_EQ(value["a"].asInt(), 1);
}

TEST(Game_escape_project_json, file_types_and_names) {
    // Up to 16 letters or digits are taken: the last type here has 16, its counterpart below has
    // 17.
    for (const char* type : {"png", "PNG", "jpeg", "tga2", "abcdefghijklmnop"})
        EXPECT_TRUE(Game_escape_project_json::is_file_type(type)) << type;
    // The length 3 for "p\0g" keeps the byte after the NUL; without it the string would be just
    // "p", a valid type.
    for (const std::string& type : {std::string(""), std::string("../x"), std::string("p\0g", 3), std::string("a/b"),
                                   std::string("a.b"), std::string("abcdefghijklmnopq"), std::string("\xc3\xa9")})
        EXPECT_FALSE(Game_escape_project_json::is_file_type(type)) << type;
    // The type is what follows the last dot, and a name without a dot has none.
    EXPECT_EQ(Game_escape_project_json::get_file_type("bg.title.png"), "png");
    EXPECT_EQ(Game_escape_project_json::get_file_type("readme"), "");
    EXPECT_EQ(Game_escape_project_json::get_file_type(""), "");

    std::string name, code;
    // Both name and code must be there as strings; the texts below miss one, give one the wrong
    // type, or are no object.
    EXPECT_TRUE(Game_escape_project_json::read_code_file(R"({"name": "start.rb", "code": "x = 1"})", name, code));
    EXPECT_EQ(name, "start.rb");
    EXPECT_EQ(code, "x = 1");
    for (const char* text : {"", "[]", R"({"name": 1, "code": "x"})", R"({"name": "a.rb"})", R"({"name": "a", "code": [1]})"})
        EXPECT_FALSE(Game_escape_project_json::read_code_file(text, name, code)) << text;
}
