#pragma once

namespace zlt::collision {

// A touch area is only picked by touches; a collision body is only tested
// against the bodies of paired groups.
struct Collision_2d_type {
    enum Enum { none = 0, touch_area = 1, collision_body = 2 };
};

}  // namespace zlt::collision
