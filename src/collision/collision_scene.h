#pragma once
#include "collision/collision_scene_template.h"

namespace zlt::world {
class World_scene;
template <class Scene>
class World_object_template;
}  // namespace zlt::world

namespace zlt::collision {

// The collision scene of a world; shapes name their world object as owner.
using Collision_owner = world::World_object_template<world::World_scene>;
using Collision_scene = Collision_scene_template<Collision_owner>;
using Collision_2d = Collision_2d_template<Collision_owner>;
using Collision_rect = Collision_rect_template<Collision_owner>;
using Collision_circle = Collision_circle_template<Collision_owner>;
using Collision_data_structure_2d_tree_pool = Collision_data_structure_2d_tree_pool_template<Collision_owner>;

}  // namespace zlt::collision
