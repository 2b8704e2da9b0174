#pragma once
#include <cstdint>

#include "framework/event_touch.h"
#include "world/world_object_event_collision.h"

namespace zlt::world {

class World_scene;
template <class Scene>
class World_object_template;

// What the world tells an object: every operation does nothing here.
class World_object_behavior_base {
public:
    virtual ~World_object_behavior_base();
    virtual void on_add_child(World_object_template<World_scene>* parent);
    virtual void on_remove();
    virtual void on_init();
    virtual void on_step();
    virtual void on_prerender();
    virtual void on_touch_down(framework::Event_touch& touch);
    virtual void on_touch_move(framework::Event_touch& touch);
    virtual void on_touch_up(framework::Event_touch& touch);
    virtual void on_collision(World_object_event_collision& event);

    // Lives in the behaviour, so one shared by two objects starts once.
    int32_t init_called = 0;
    World_object_template<World_scene>* owner = nullptr;
};

}  // namespace zlt::world
