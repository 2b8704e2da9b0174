#pragma once
#include <mruby.h>

namespace zlt::game_basic {

// A raise of script code that the engine called while working for a script
// method (an argument's to_f, say), on its way past the engine's frames to
// that method's caller: the bridge raises it there again, unchanged; a
// protected engine call reports it as a script error. Not a std::exception,
// so that no engine handler takes it for an engine failure. The exception
// stays in the arena of the call that caught it until then.
class Game_basic_mruby_script_raise {
public:
    explicit Game_basic_mruby_script_raise(mrb_value exception) : exception(exception) {}

    mrb_value exception;
};

}  // namespace zlt::game_basic
