#pragma once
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
    static Collision_box bounds_of_rect(const math::Matrix4x4& m, const Collision_box& r);
    // The bounds of a circle mapped by m: its centre's image, radius scaled.
    static Collision_box bounds_of_circle(const math::Matrix4x4& m, const math::Vector2& center, float radius);
    static math::Vector2 apply(const math::Matrix4x4& m, float x, float y);
};

}  // namespace zlt::collision
