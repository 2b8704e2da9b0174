/*
 * Overrides on_add_child with an empty body; the other hooks stay inherited.
 */
#include "world/world_object_behavior_z_inc.h"

namespace zlt::world {

void World_object_behavior_z_inc::on_add_child(World_object_template<World_scene>*) {}

}  // namespace zlt::world
