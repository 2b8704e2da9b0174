#pragma once
#include <mruby.h>

#include "game_basic/mruby/game_basic_object_mruby.h"

namespace zlt::game_basic {

// Hands an event handler to the basic library as an event fiber: the end
// action is registered under a new int call-back id, and ZoltaCommonFiber.new
// (handler, id, [args]) runs with the fiber mode at 1 (the outer mode comes
// back after). What the fiber's first run raises is reported and cleared.
// Script thread; every event site starts its fibers through here.
class Game_basic_mruby_event_fiber {
public:
    // False when nothing was started (no library, stopping) or the first run raised.
    static bool start(Game_basic_object_mruby& host, mrb_value handler, const mrb_value* args, mrb_int argc,
                      const Game_basic_object_mruby::Function& end_action);
};

}  // namespace zlt::game_basic
