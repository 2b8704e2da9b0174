#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

namespace zlt::game_escape {

// What the project player reads out of a project description and a code
// file, checked for type before any value is taken, so that no description
// from the service can make jsoncpp throw or steer a path.
class Game_escape_project_json {
public:
    // The guarded reading of outside JSON: comments allowed; false for a
    // text that does not parse whole or nests too deep.
    static bool parse(const std::string& text, Json::Value& value);

    // "" when the description can be read; else the first key whose value
    // has the wrong type ("json" for a description that is no object).
    // Downloaded projects give objects with ids (0..INT_MAX) in "codes" and
    // "materials", system projects file names.
    static std::string find_broken_key(const Json::Value& description, bool from_web);

    // "screen" as the window takes it: integers or decimal strings, 800 x 450
    // where absent; a side outside 1..4096 makes it 800 x 450 (`fell_back`).
    static void get_screen_size(const Json::Value& description, uint32_t& width, uint32_t& height,
                                bool& fell_back);

    // A material's "filetype" as part of its file name: 1 to 16 ASCII
    // letters or digits.
    static bool is_file_type(const std::string& type);
    // After the last "." of a file name; "" without one.
    static std::string get_file_type(const std::string& file_name);
    // An integer id in minimum..INT_MAX.
    static bool get_id(const Json::Value& value, int32_t minimum, int32_t& id);

    // A downloaded code file: an object with the strings "code" and "name".
    static bool read_code_file(const std::string& text, std::string& name, std::string& code);

    static const uint32_t default_width = 800;
    static const uint32_t default_height = 450;
    static const uint32_t largest_side = 4096;
};

}  // namespace zlt::game_escape
