#pragma once
#include "collision/collision_scene.h"

namespace zlt::world {

class World_scene;
template <class Scene>
class World_object_template;

// What a behaviour's on_collision receives: its own object and shape, and
// the object and shape it collides with.
struct World_object_event_collision {
    World_object_template<World_scene>* object = nullptr;
    collision::Collision_scene::Collision_2d_reference collision;
    World_object_template<World_scene>* other = nullptr;
    collision::Collision_scene::Collision_2d_reference other_collision;
};

}  // namespace zlt::world
