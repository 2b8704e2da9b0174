#pragma once
#include <string>

namespace zlt::game_basic {

// A named runtime object of a root scene: created on first request by its
// fixed name, stepped every frame, synced with the script frame and stopped
// before the scene is torn down. Every operation is a no-op here and init
// succeeds. Main thread unless an implementer says otherwise.
template <class Scene>
class Game_basic_object_base_template {
public:
    virtual ~Game_basic_object_base_template() {}
    // Once, right after registration; false is logged by the registry and
    // the object stays registered.
    virtual bool init() { return true; }
    // Before the registry is emptied, in name order.
    virtual void stop() {}
    // Every frame in which the background worker is idle, in name order.
    virtual void step() {}
    // Under the root scene's sync mutex, while the script thread waits with
    // its finished frame.
    virtual void sync() {}

    // Written at registration.
    Scene* root_scene = nullptr;
    std::string default_name;
};

class Game_basic_root_scene;
using Game_basic_object_base = Game_basic_object_base_template<Game_basic_root_scene>;

}  // namespace zlt::game_basic
