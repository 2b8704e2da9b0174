/*
 * Turns debug lines into vertices appended to the sprite of one registered object. Shape outlines
 * are computed in world units here and pass edge by edge through draw_line, which finds its target
 * through the instance slot. A behaviour must therefore be placed in the slot, and its owner must
 * have a sprite, before anything is recorded; until then calls are dropped.
 */
#include "world/world_object_behavior_lines.h"

#include <cmath>

#include "collision/collision_2d_shape_type.h"

namespace zlt::world {

namespace {

math::Vector3 apply(const math::Matrix4x4& m, float x, float y) {
    math::Vector3 out;
    math::Matrix4x4::transform(m, math::Vector3(x, y, 0.0f), out);
    return out;
}

}  // namespace

// Returns the slot by reference, so a caller installs or clears the behaviour by assigning to the
// result.
World_object_behavior_lines*& World_object_behavior_lines::get_instance_place() {
    static World_object_behavior_lines* instance = nullptr;
    return instance;
}

void World_object_behavior_lines::draw_line(const graphics::Color<unsigned char>& color, const math::Vector3& a,
                                            const math::Vector3& b) {
    World_object_behavior_lines* lines = get_instance_place();
    if (lines == nullptr || lines->owner == nullptr || !lines->owner->sprite_reference.is_available()) return;
    // Copy on write: a vertex array shared with another sprite stays as it is.
    boost::shared_ptr<renderer::Sprite_vertices>& vertices = lines->owner->sprite_reference->get_vertices_pointer_write();
    if (!vertices) vertices.reset(new renderer::Sprite_vertices());
    renderer::Sprite_vertices::Vertex v{a.x, a.y, a.z, color.r, color.g, color.b, color.a, 0.0f, 0.0f};
    vertices->vertices.push_back(v);
    v.x = b.x;
    v.y = b.y;
    v.z = b.z;
    // Each segment adds its own two vertices and shares none with its neighbour: a rectangle adds
    // 8, a circle 32.
    vertices->vertices.push_back(v);
}

void World_object_behavior_lines::draw_collision_2d(const graphics::Color<unsigned char>& color,
                                                    const World_scene::Reference& object) {
    if (!object.is_available()) return;
    World_scene::World_object& o = object->value;
    const auto& shape = o.collision_2d_reference;
    if (!shape.is_available() || !o.transform_2d_reference.is_available()) return;
    const math::Matrix4x4& m = o.transform_2d_reference->value.get_matrix();
    if (shape.type == collision::Collision_2d_shape_type::rect) {
        const collision::Collision_box& r = shape.get_rect()->rect;
        math::Vector3 p[4] = {apply(m, r.x, r.y), apply(m, r.x + r.width, r.y), apply(m, r.x + r.width, r.y + r.height),
                              apply(m, r.x, r.y + r.height)};
        // The modulo closes the outline: for i = 3 it joins p[3] to p[0].
        for (int i = 0; i < 4; ++i) draw_line(color, p[i], p[(i + 1) % 4]);
    } else if (shape.type == collision::Collision_2d_shape_type::circle) {
        const collision::Collision_circle& c = *shape.get_circle().item;
        math::Vector3 p[16];
        for (int i = 0; i < 16; ++i) {
            // Sixteen equal steps of a full turn; i = 4 gives a quarter turn, the point straight
            // above the centre. Each point goes through the matrix separately, so uneven scaling
            // draws an ellipse.
            float a = static_cast<float>(i) * 2.0f * 3.14159265f / 16.0f;
            p[i] = apply(m, c.center.x + c.radius * std::cos(a), c.center.y + c.radius * std::sin(a));
        }
        for (int i = 0; i < 16; ++i) draw_line(color, p[i], p[(i + 1) % 16]);
    }
}

}  // namespace zlt::world
