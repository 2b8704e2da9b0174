#pragma once

struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;

// The Hash the scripts share under ZoltaCommonTable[:variable_table].
class Game_basic_mruby_common_variable {
public:
    virtual ~Game_basic_mruby_common_variable() = default;
    // Main thread, inside the API root's protection: makes the Hash, files
    // it in the common table and roots it for the interpreter's life.
    bool init(Game_basic_object_mruby* host);

    Game_basic_object_mruby* host = nullptr;
    RObject* variable_table = nullptr;
};

}  // namespace zlt::game_basic
