/*
 * Tests two circles in world space, comparing squared lengths so that no square root is needed.
 */
#include "collision/collision_detection_circle.h"

#include "collision/collision_matrix_utility.h"

namespace zlt::collision {

int Collision_detection_circle::circle_circle_test(const math::Matrix4x4& m1, const math::Vector2& c1, float r1,
                                                   const math::Matrix4x4& m2, const math::Vector2& c2, float r2) {
    if (!Collision_matrix_utility::is_invertible(m1) || !Collision_matrix_utility::is_invertible(m2)) return 0;
    math::Vector2 q1 = Collision_matrix_utility::apply(m1, c1.x, c1.y);
    math::Vector2 q2 = Collision_matrix_utility::apply(m2, c2.x, c2.y);
    // Each radius takes its own matrix's scale: radius 3 at scale 2 counts as 6.
    float s1 = Collision_matrix_utility::scale_of(m1) * r1;
    float s2 = Collision_matrix_utility::scale_of(m2) * r2;
    float dx = q1.x - q2.x, dy = q1.y - q2.y;
    // With scaled radii 2 and 3, centres 5 apart give 25 < 25: no contact.
    return dx * dx + dy * dy < (s1 + s2) * (s1 + s2) ? 1 : 0;
}

}  // namespace zlt::collision
