#pragma once
#include <stdexcept>

namespace zlt::game_basic {

// A failure that engine code under a script method finds and the script
// must see: the method's bridge raises it in the interpreter as a
// RuntimeError whose text ends in "(zolta)".
class Game_basic_mruby_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zlt::game_basic
