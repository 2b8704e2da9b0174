#pragma once

#include "framework/event_keyboard.h"
#include "framework/event_touch.h"

namespace zlt::game {

// One screen of a game (a project player, a test stage) inside its root
// scene, which forwards the window's events to it and steps it every frame.
// Every operation does nothing here.
template <class Scene>
class Game_subscene_base_template {
public:
    virtual ~Game_subscene_base_template() {}
    virtual void debug_print() {}
    virtual void init() {}
    virtual void step() {}
    // Runs in place of the step while the root scene's background worker is busy.
    virtual void loading_step() {}
    virtual void save() {}
    virtual void window_resize(int, int) {}
    virtual void touch_down(framework::Event_touch&) {}
    virtual void touch_move(framework::Event_touch&) {}
    virtual void touch_up(framework::Event_touch&) {}
    virtual void key_down(framework::Event_keyboard&) {}
    virtual void key_up(framework::Event_keyboard&) {}

    // Written when the scene installs the sub-scene.
    Scene* owner_scene = nullptr;
};

class Game_scene_base;
using Game_subscene_base = Game_subscene_base_template<Game_scene_base>;

}  // namespace zlt::game
