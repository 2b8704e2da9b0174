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

}  // namespace zlt::collision
