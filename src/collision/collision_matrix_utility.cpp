#include "collision/collision_matrix_utility.h"

#include <cmath>

namespace zlt::collision {

bool Collision_matrix_utility::is_invertible(const math::Matrix4x4& matrix) {
    const float* m = matrix.m;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(m[i])) return false;
    float det = m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) +
                m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (det == 0.0f || !std::isfinite(1.0f / det)) return false;
    // A parent scaled to zero leaves its rotated children a plane part whose
    // determinant is rounding noise rather than 0: compare it with the size
    // of the entries, so a tiny but whole shape still counts. In double the
    // products of float entries are exact.
    const double a = m[0], b = m[1], c = m[4], d = m[5];
    const double plane = a * d - b * c;
    return std::fabs(plane) > plane_epsilon * (a * a + b * b + c * c + d * d);
}

float Collision_matrix_utility::scale_of(const math::Matrix4x4& matrix) {
    const float* m = matrix.m;
    return std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
}

math::Vector2 Collision_matrix_utility::apply(const math::Matrix4x4& matrix, float x, float y) {
    math::Vector3 out;
    math::Matrix4x4::transform(matrix, math::Vector3(x, y, 0.0f), out);
    return math::Vector2(out.x, out.y);
}

Collision_box Collision_matrix_utility::bounds_of_rect(const math::Matrix4x4& m, const Collision_box& r) {
    math::Vector2 c[4] = {apply(m, r.x, r.y), apply(m, r.x + r.width, r.y), apply(m, r.x + r.width, r.y + r.height),
                          apply(m, r.x, r.y + r.height)};
    float xs[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
    float ys[4] = {c[0].y, c[1].y, c[2].y, c[3].y};
    Collision_box box;
    box.set_rect(xs, ys, 4);
    return box;
}

Collision_box Collision_matrix_utility::bounds_of_circle(const math::Matrix4x4& m, const math::Vector2& center,
                                                         float radius) {
    math::Vector2 c = apply(m, center.x, center.y);
    float r = scale_of(m) * radius;
    return Collision_box(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
}

}  // namespace zlt::collision
