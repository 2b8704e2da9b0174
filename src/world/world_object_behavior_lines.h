#pragma once
#include "graphics/color.h"
#include "math/vector3.h"
#include "world/world_object_behavior_base.h"
#include "world/world_scene.h"

namespace zlt::world {

// The behaviour of the object whose sprite draws the debug lines of a frame,
// as a line list; reached through one process-wide slot.
class World_object_behavior_lines : public World_object_behavior_base {
public:
    static World_object_behavior_lines*& get_instance_place();

    // Both do nothing while the slot is empty.
    static void draw_line(const graphics::Color<unsigned char>& color, const math::Vector3& a, const math::Vector3& b);
    // The outline of the object's collision shape in world units.
    static void draw_collision_2d(const graphics::Color<unsigned char>& color, const World_scene::Reference& object);
};

}  // namespace zlt::world
