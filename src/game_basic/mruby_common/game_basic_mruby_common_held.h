#pragma once
#include <mruby.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace zlt::game_basic {

// Script values that a call-back or a waiting check holds past the call that
// made it: rooted from construction until release(), which the holder calls
// on the script thread once it has run or has been replaced. Never released
// by a destructor: the interpreter may be gone by then, and it frees its
// roots itself. Binding files only.
class Game_basic_mruby_common_held {
public:
    Game_basic_mruby_common_held(mrb_state* mrb, std::initializer_list<mrb_value> values);
    Game_basic_mruby_common_held(const Game_basic_mruby_common_held&) = delete;
    Game_basic_mruby_common_held& operator=(const Game_basic_mruby_common_held&) = delete;

    static std::shared_ptr<Game_basic_mruby_common_held> make(mrb_state* mrb, std::initializer_list<mrb_value> values);

    mrb_value at(size_t index) const { return values[index]; }
    // Script thread; once.
    void release();

private:
    mrb_state* mrb;
    std::vector<mrb_value> values;
    bool released = false;
};

}  // namespace zlt::game_basic
