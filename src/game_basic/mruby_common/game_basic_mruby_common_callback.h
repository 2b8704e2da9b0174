#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// ZoltaCommon.call_callback(id): an event fiber's handler has ended; the end
// action registered under the id runs once.
class Game_basic_mruby_common_callback {
public:
    // Main thread, inside the API root's protection.
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
