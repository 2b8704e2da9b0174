#pragma once

namespace zlt::collision {

// An axis-aligned rectangle, y upwards: (x, y) is the corner with the
// smallest coordinates.
struct Collision_box {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    Collision_box() = default;
    Collision_box(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
};

}  // namespace zlt::collision
