#pragma once

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// The message window: speak, and the window's frame and item images. Every
// change goes as a speak command through the root scene's command queue to
// the main thread; speak then waits, with script frames running, until its
// own command is done and the player has closed the window.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_speak {
public:
    static bool init(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
