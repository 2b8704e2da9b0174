#pragma once
#include "collision/collision_bounds.h"
#include "collision/collision_box.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"

namespace zlt::collision {

class Collision_matrix_utility {
public:
    // About a hundred float roundings: a plane part whose determinant is at
    // most this times its squared norm maps the plane onto a line.
    static constexpr double plane_epsilon = 1e-5;

    // False for a matrix that is singular in the plane (within rounding),
    // whose affine inverse would divide by zero or that holds non-finite
    // elements: such shapes are neither hit nor collide.
    static bool is_invertible(const math::Matrix4x4& m);
    // The length of the image of the local x axis: how a radius scales.
    static float scale_of(const math::Matrix4x4& m);
    // The axis-aligned bounds of the rectangle's four corners mapped by m.
    static Collision_bounds bounds_of_rect(const math::Matrix4x4& m, const Collision_box& r) {
        math::Vector2 c[4] = {apply(m, r.x, r.y), apply(m, r.x + r.width, r.y),
                              apply(m, r.x + r.width, r.y + r.height), apply(m, r.x, r.y + r.height)};
        float xs[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
        float ys[4] = {c[0].y, c[1].y, c[2].y, c[3].y};
        return Collision_bounds::of_points(xs, ys, 4);
    }
    // The bounds of a circle mapped by m: its centre's image, radius scaled.
    static Collision_bounds bounds_of_circle(const math::Matrix4x4& m, const math::Vector2& center, float radius) {
        math::Vector2 c = apply(m, center.x, center.y);
        float r = scale_of(m) * radius;
        return Collision_bounds(c.x - r, c.y - r, c.x + r, c.y + r);
    }
    // The point (x, y, 0) mapped by m, term for term as Matrix4x4::transform
    // computes it (a NaN or an infinity in the z column still spreads).
    static math::Vector2 apply(const math::Matrix4x4& matrix, float x, float y) {
        const float* m = matrix.m;
        return math::Vector2(m[0] * x + m[1] * y + m[2] * 0.0f + m[3], m[4] * x + m[5] * y + m[6] * 0.0f + m[7]);
    }
};

}  // namespace zlt::collision
