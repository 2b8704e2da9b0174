/*
 * Checks the JSON of projects and takes values out of it without assuming any type.
 * find_broken_key walks a description once and names the first bad entry; code that later reads
 * ids and strings straight from the entries depends on that check having passed. The readers
 * return false on bad input and leave their outputs as they were, which callers use to keep
 * defaults. get_screen_size alone replaces bad values itself.
 */
#include "game_escape/sub_scene/game_escape_project_json.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "game_basic/game_basic_json_utility.h"

namespace zlt::game_escape {

namespace {

// jsoncpp counts a real without a fraction as integral, so 7.0 passes, while 7.5 and true do not.
bool is_id_value(const Json::Value& value) { return value.isIntegral() && !value.isBool(); }

// One side: an integer, or a decimal string read as atoi reads it.
bool read_side(const Json::Value& screen, const char* key, int64_t& side) {
    if (!screen.isObject() || !screen.isMember(key)) return false;
    const Json::Value& value = screen[key];
    if (value.isString()) {
        const std::string text = value.asString();
        // Text without leading digits gives 0 and an overflowing number the largest int64_t; the
        // range check in get_screen_size turns both down. "640px" gives 640.
        side = std::strtoll(text.c_str(), nullptr, 10);
        return true;
    }
    if (value.isInt64()) {
        side = value.asInt64();
        return true;
    }
    if (value.isUInt64()) {
        // Too large for int64_t, so it is held at the maximum, which is still above largest_side.
        side = INT64_MAX;
        return true;
    }
    // A value such as 640.5 ends here and counts as absent: the caller's default stays.
    return false;
}

bool is_web_code(const Json::Value& entry) {
    int32_t id = 0;
    return entry.isObject() && Game_escape_project_json::get_id(entry["id"], 0, id);
}

bool is_web_material(const Json::Value& entry) {
    int32_t id = 0;
    return entry.isObject() && Game_escape_project_json::get_id(entry["id"], 0, id) && entry["name"].isString() &&
           entry["filetype"].isString() && entry["image_url"].isString();
}

bool is_file_name(const Json::Value& entry) { return entry.isString(); }

}  // namespace

bool Game_escape_project_json::parse(const std::string& text, Json::Value& value) {
    return game_basic::Game_basic_json_utility::parse(text, value);
}

std::string Game_escape_project_json::find_broken_key(const Json::Value& description, bool from_web) {
    if (!description.isObject()) return "json";
    if (description.isMember("screen") && !description["screen"].isObject()) return "screen";
    if (description.isMember("category_id") && !is_id_value(description["category_id"])) return "category_id";
    const char* lists[] = {"codes", "materials"};
    for (const char* key : lists) {
        if (!description.isMember(key)) continue;
        const Json::Value& list = description[key];
        if (!list.isArray()) return key;
        bool (*check)(const Json::Value&) = !from_web ? is_file_name
                                            : std::string(key) == "codes" ? is_web_code
                                                                         : is_web_material;
        // Stops at the first bad entry: for a downloaded project, codes of [{"id": 3}, {"id":
        // "4"}] give "codes[1]", because an id in a string is refused.
        for (Json::ArrayIndex i = 0; i < list.size(); ++i)
            if (!check(list[i])) return std::string(key) + "[" + std::to_string(i) + "]";
    }
    return "";
}

void Game_escape_project_json::get_screen_size(const Json::Value& description, uint32_t& width, uint32_t& height,
                                               bool& fell_back) {
    const Json::Value screen = description.isObject() ? description["screen"] : Json::Value();
    int64_t w = default_width;
    int64_t h = default_height;
    read_side(screen, "width", w);
    read_side(screen, "height", h);
    // One bad side replaces both: 5000 x 600 becomes 800 x 450. An absent side is no fault, so a
    // width of 640 alone gives 640 x 450.
    fell_back = w < 1 || h < 1 || w > largest_side || h > largest_side;
    width = fell_back ? default_width : static_cast<uint32_t>(w);
    height = fell_back ? default_height : static_cast<uint32_t>(h);
}

bool Game_escape_project_json::is_file_type(const std::string& type) {
    if (type.empty() || type.size() > 16) return false;
    // The unsigned type keeps bytes above 127 from reaching isalnum as negative values, and the
    // test against 127 keeps letters of other locales out. Dots and slashes fail isalnum.
    for (unsigned char c : type)
        if (c > 127 || !std::isalnum(c)) return false;
    return true;
}

std::string Game_escape_project_json::get_file_type(const std::string& file_name) {
    const size_t dot = file_name.rfind('.');
    return dot == std::string::npos ? std::string() : file_name.substr(dot + 1);
}

bool Game_escape_project_json::get_id(const Json::Value& value, int32_t minimum, int32_t& id) {
    // isInt adds the 32-bit range: 2147483648 is integral but refused. `id` is written only on
    // success.
    if (!is_id_value(value) || !value.isInt()) return false;
    const int32_t read = value.asInt();
    if (read < minimum) return false;
    id = read;
    return true;
}

bool Game_escape_project_json::read_code_file(const std::string& text, std::string& name, std::string& code) {
    Json::Value file;
    if (!parse(text, file) || !file.isObject() || !file["code"].isString() || !file["name"].isString()) return false;
    name = file["name"].asString();
    code = file["code"].asString();
    return true;
}

}  // namespace zlt::game_escape
