#include "world/world_object_utility.h"

namespace zlt::world {

void World_object_utility::set_collision_enable_all_children(World_scene::Reference object, int enable) {
    World_scene::World_object::walk(object, [enable](World_scene::World_object& o) {
        if (o.collision_2d_reference.is_available()) o.collision_2d_reference->enable = enable;
        return true;
    });
}

}  // namespace zlt::world
