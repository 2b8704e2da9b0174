#pragma once

namespace zlt::game_basic {

class Game_basic_object_mruby;

// ZoltaCommon.call_callback(id): an event fiber's handler has ended; the end
// action registered under the id runs once.
class Game_basic_mruby_common_callback {
public:
    virtual ~Game_basic_mruby_common_callback() = default;
    // Main thread, inside the API root's protection.
    bool init(Game_basic_object_mruby* host);

    Game_basic_object_mruby* host = nullptr;
};

}  // namespace zlt::game_basic
