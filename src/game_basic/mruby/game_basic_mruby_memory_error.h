#pragma once
#include <string>

#include "game_basic/mruby/game_basic_mruby_error.h"
#include "system/memory_budget.h"

namespace zlt::game_basic {

// What a script asked the engine to keep would pass the game's memory
// budget: the script gets NoMemoryError, as when its own objects do. The
// one way engine code tells a refused charge to a script.
class Game_basic_mruby_memory_error : public Game_basic_mruby_error {
public:
    // "<what> would pass the game's memory budget of <limit>."
    Game_basic_mruby_memory_error(const std::string& what, const system::Memory_budget& budget)
        : Game_basic_mruby_error(what + " " + budget.passed_text() + ".") {}

private:
    friend class Game_basic_mruby_bridge;
    explicit Game_basic_mruby_memory_error(const std::string& message) : Game_basic_mruby_error(message) {}
};

}  // namespace zlt::game_basic
