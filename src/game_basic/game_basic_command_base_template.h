#pragma once

namespace zlt::game_basic {

// Work that another thread hands to the main thread through the root scene's
// command queue. Held by shared pointers: a queuing thread that keeps its own
// reference sees the command done when the count falls back to its own.
template <class Scene>
class Game_basic_command_base_template {
public:
    virtual ~Game_basic_command_base_template() {}
    // True when done; false keeps the command at the head of the queue and
    // ends command processing for this frame. Never done here.
    virtual bool run() { return false; }

    // Written when the command is queued.
    Scene* root_scene = nullptr;
};

class Game_basic_root_scene;
using Game_basic_command_base = Game_basic_command_base_template<Game_basic_root_scene>;

}  // namespace zlt::game_basic
