#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// The Hash the scripts share under ZoltaCommonTable[:variable_table].
class Game_basic_mruby_common_variable {
public:
    // Main thread, inside the API root's protection: makes the Hash, files
    // it in the common table and roots it for the interpreter's life.
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
