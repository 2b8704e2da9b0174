#pragma once
#include <string>

#include "game_basic/mruby/game_basic_mruby_error.h"

namespace zlt::game_basic {

// What a script asked the engine to keep would pass the game's memory
// budget: the script gets NoMemoryError, as when its own objects do.
class Game_basic_mruby_memory_error : public Game_basic_mruby_error {
public:
    explicit Game_basic_mruby_memory_error(const std::string& message) : Game_basic_mruby_error(message) {}
};

}  // namespace zlt::game_basic
