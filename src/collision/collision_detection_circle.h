#pragma once
#include "math/matrix4x4.h"
#include "math/vector2.h"

namespace zlt::collision {

class Collision_detection_circle {
public:
    // 1 when the centres lie closer than the sum of the radii (strictly).
    static int circle_circle_test(const math::Matrix4x4& m1, const math::Vector2& c1, float r1,
                                  const math::Matrix4x4& m2, const math::Vector2& c2, float r2);
};

}  // namespace zlt::collision
