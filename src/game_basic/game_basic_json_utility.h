#pragma once
#include <json/json.h>

#include <string>

namespace zlt::game_basic {

// The one way JSON from outside (files, answers of the service) is read,
// and the form that JSON is written in. Save files are written and read in
// the same way, by Game_basic_mruby_save_text, without a tree between.
class Game_basic_json_utility {
public:
    // Containers nested deeper than this are refused, by the reader and by
    // the script value conversions alike, well below the depth at which
    // jsoncpp itself throws.
    static constexpr int depth_limit = 512;

    // Reads one JSON value (comments allowed, any value at the root). False,
    // with `out` untouched and the reason in *error, for a cut text,
    // anything but white space or comments after the value, nesting deeper
    // than depth_limit, or any other syntax error. Never throws.
    static bool parse(const std::string& text, Json::Value& out, std::string* error = nullptr);

    // One line, no trailing line end; text bytes written as they are (a
    // string that is not UTF-8 reads back unchanged), reals with 17
    // significant digits.
    static std::string write(const Json::Value& value);

private:
    // Nesting depth of `text` in brackets and braces outside strings and
    // comments: at most depth_limit + 1 (it stops counting there).
    static int nesting_depth(const std::string& text);
};

}  // namespace zlt::game_basic
