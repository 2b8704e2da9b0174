#pragma once
#include <mruby.h>

#include <cstdint>
#include <string>

namespace zlt::game_basic {

// Services the script methods and the project player share: cache paths
// of numbered items, the project of the calling script code and colours
// from script arrays. Everything that takes an mrb_state runs on the script
// thread, inside a script method (or under Game_basic_mruby_protect), since
// it may raise.
class Game_basic_mruby_utility {
public:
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
