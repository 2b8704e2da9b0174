#pragma once
#include "world/world_scene.h"

namespace zlt::world {

class World_object_utility {
public:
    // Switches picking of the touch areas of the object and its subtree;
    // collision detection does not read the flag.
    static void set_collision_enable_all_children(World_scene::Reference object, int enable);
    static void set_visible_all_children(World_scene::Reference object, int visible);
};

}  // namespace zlt::world
