#pragma once
#include "collision/collision_box.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"

namespace zlt::collision {

// Exact tests of a rectangle placed by a world matrix against another shape.
// A shape whose matrix cannot be inverted (a scale of 0) touches nothing.
class Collision_detection_rect {
public:
    // 1 when the rectangles overlap; touching edges overlap.
    static int obb_collision_test(const math::Matrix4x4& m1, const Collision_box& r1, const math::Matrix4x4& m2,
                                  const Collision_box& r2);
    // 1 when the circle (centre and radius in mt's local units) touches the
    // rectangle or has its centre inside or on it.
    static int rect_circle_test(const math::Matrix4x4& ms, const Collision_box& r, const math::Matrix4x4& mt,
                                const math::Vector2& center, float radius);
};

}  // namespace zlt::collision
