/*
 * Shape kinds, numbered so rect precedes circle in a mixed exact test.
 */
#pragma once

namespace zlt::collision {

struct Collision_2d_shape_type {
    enum Enum { none = 0, rect = 1, circle = 2 };
};

}  // namespace zlt::collision
