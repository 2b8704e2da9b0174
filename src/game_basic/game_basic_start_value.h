#pragma once
#include <cstdint>
#include <string>

namespace zlt::game_basic {

// What the command line asks of the start menu; it takes effect once: the
// start menu reads it and sets use_default back to 1.
class Game_basic_start_value {
public:
    // 1 when the start menu behaves as without a command line.
    int32_t use_default = 1;
    // The start project named with "-p".
    std::string project;
};

}  // namespace zlt::game_basic
