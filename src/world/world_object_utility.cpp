/*
 * Writes one flag to the shapes or sprites of an object and its whole subtree. The visits return
 * true even where the component is absent, so children below such an object are still reached; an
 * empty reference changes nothing.
 */
#include "world/world_object_utility.h"

namespace zlt::world {

void World_object_utility::set_collision_enable_all_children(World_scene::Reference object, int enable) {
    World_scene::World_object::walk(object, [enable](World_scene::World_object& o) {
        if (o.collision_2d_reference.is_available()) o.collision_2d_reference->enable = enable;
        return true;
    });
}

void World_object_utility::set_visible_all_children(World_scene::Reference object, int visible) {
    World_scene::World_object::walk(object, [visible](World_scene::World_object& o) {
        if (o.sprite_reference.is_available()) o.sprite_reference->visible = visible;
        return true;
    });
}

}  // namespace zlt::world
