#pragma once
#include <json/json.h>
#include <mruby.h>

#include <cstdint>
#include <string>

namespace zlt::game_basic {

// Services the script methods and the project player share: script values
// to JSON and back, cache paths of numbered items, the project of the
// calling script code and colours from script arrays. Everything that takes
// an mrb_state runs on the script thread, inside a script method (or under
// Game_basic_mruby_protect), since it may raise.
class Game_basic_mruby_utility {
public:
    // ---- script values and JSON ----
    // Containers nested deeper than Game_basic_json_utility::depth_limit,
    // and a container met again inside itself, are not followed: the plain
    // pair gives null or nil there (the plain encoding throws for the
    // nesting), the save-data encoding raises.

    // Plain JSON: strings and symbols alike become JSON strings; what JSON
    // cannot hold becomes null. Raises what a Hash key's to_s raises; throws
    // Game_basic_mruby_error "cannot convert values nested deeper than 512
    // to JSON." for deeper nesting.
    static Json::Value convert_to_json_object_internal(mrb_state* mrb, mrb_value value);
    // Every Hash, Array and String made is pushed onto `keep` (a fresh
    // Array of the caller's, which holds the result until it is stored).
    static mrb_value convert_from_json_object_internal(mrb_state* mrb, const Json::Value& json, mrb_value keep);
    // Save data: strings as "t:" + text, symbols as "s:" + name, member
    // names alike. Raises RuntimeError "cannot convert ... to save.(zolta)"
    // (logged at Error without the suffix) for anything else, for a Float
    // that is not finite, a Hash key that is neither String nor Symbol, a
    // cycle or nesting too deep; nothing is returned then.
    static Json::Value convert_to_json_object_symbol_encode_internal(mrb_state* mrb, mrb_value value);
    static mrb_value convert_from_json_object_symbol_decode_internal(mrb_state* mrb, const Json::Value& json,
                                                                     mrb_value keep);

    // ---- paths, projects, colours ----

    // root + "/" + kind + bucket + "/" + kind + id, the bucket being id
    // rounded toward zero to a multiple of 10000.
    static std::string get_local_path(int id, std::string root, std::string kind);
    // From the file name of the innermost compiled code on the current
    // context's frames: "<code> <project id> :<file>" sets `id`,
    // "0 <project name> :<file>" sets `name`; any other name (no number
    // first) changes neither.
    static void get_project_id(mrb_state* mrb, int& id, std::string& name);
    // Elements 0..3 of an Array as the red, green, blue and alpha bytes
    // (low byte first) of the word: each element's whole number, low 8
    // bits. Missing elements give 0. Raises RuntimeError for a non-Array.
    static uint32_t mrb_value_to_color(mrb_state* mrb, mrb_value value);
};

}  // namespace zlt::game_basic
