/*
 * Decides whether a placed rectangle touches another rectangle or a circle. Two rectangles are
 * compared in each other's local units, where one of them is axis-aligned; a circle is compared
 * with the rectangle's corners and edges in world space. Both tests return 0 before any geometry
 * when either matrix cannot be inverted.
 */
#include "collision/collision_detection_rect.h"

#include <cmath>

#include "collision/collision_matrix_utility.h"

namespace zlt::collision {

namespace {

// r1 carried into r2's local units by `to_r2` overlaps r2 on r2's two axes.
bool overlaps_in(const math::Matrix4x4& to_r2, const Collision_box& r1, const Collision_box& r2) {
    // The bounds of the carried r1 are its extent along r2's axes, so a gap on either axis
    // separates the two.
    Collision_bounds b = Collision_matrix_utility::bounds_of_rect(to_r2, r1);
    return b.right >= r2.x && b.box.x <= r2.x + r2.width && b.top >= r2.y && b.box.y <= r2.y + r2.height;
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

// Two rectangles are apart exactly when a gap shows along an edge direction of one of them, so
// r2's axes are tried first, then r1's; one pass alone would report rotated neighbours whose
// corners only come near.
int Collision_detection_rect::obb_collision_test(const math::Matrix4x4& m1, const Collision_box& r1,
                                                 const math::Matrix4x4& m2, const Collision_box& r2) {
    if (!Collision_matrix_utility::is_invertible(m1) || !Collision_matrix_utility::is_invertible(m2)) return 0;
    math::Matrix4x4 inverse, relative;
    math::Matrix4x4::affine_inverse(m2, inverse);
    math::Matrix4x4::mult(inverse, m1, relative);
    if (!overlaps_in(relative, r1, r2)) return 0;
    math::Matrix4x4::affine_inverse(m1, inverse);
    math::Matrix4x4::mult(inverse, m2, relative);
    if (!overlaps_in(relative, r2, r1)) return 0;
    return 1;
}

int Collision_detection_rect::rect_circle_test(const math::Matrix4x4& ms, const Collision_box& r,
                                               const math::Matrix4x4& mt, const math::Vector2& center, float radius) {
    if (!Collision_matrix_utility::is_invertible(ms) || !Collision_matrix_utility::is_invertible(mt)) return 0;
    math::Vector2 c[4] = {Collision_matrix_utility::apply(ms, r.x, r.y),
                          Collision_matrix_utility::apply(ms, r.x + r.width, r.y),
                          Collision_matrix_utility::apply(ms, r.x + r.width, r.y + r.height),
                          Collision_matrix_utility::apply(ms, r.x, r.y + r.height)};
    math::Vector2 q = Collision_matrix_utility::apply(mt, center.x, center.y);
    float rr = Collision_matrix_utility::scale_of(mt) * radius;
    // Inside when the centre lies on one side of every edge; a mirrored
    // transform turns the corners clockwise, so either side counts. A point
    // rectangle has no sides; the distance test below decides it.
    int negative = 0, positive = 0;
    for (int i = 0; i < 4; ++i) {
        const math::Vector2& p = c[i];
        const math::Vector2& e = c[(i + 1) % 4];
        // Positive when the centre lies left of the edge from p to e: p (0, 0), e (1, 0) and q (0,
        // 1) give 1. A centre on the edge's line gives 0 and counts for neither side.
        float cross = (q.y - p.y) * (e.x - p.x) - (q.x - p.x) * (e.y - p.y);
        if (cross < 0.0f) ++negative;
        if (cross > 0.0f) ++positive;
    }
    if ((negative == 0 || positive == 0) && negative + positive > 0) return 1;
    for (int i = 0; i < 4; ++i) {
        const math::Vector2& p = c[i];
        const math::Vector2& e = c[(i + 1) % 4];
        float l = length(e.x - p.x, e.y - p.y);
        float d;
        // An edge of no length has no direction to divide by, so its corner stands for it.
        if (l <= 0.0f) {
            d = length(q.x - p.x, q.y - p.y);
        } else {
            float ux = (e.x - p.x) / l, uy = (e.y - p.y) / l;
            // Distance along the edge to the point nearest the centre; outside 0 to l the nearer
            // corner counts. For an edge from (0, 0) to (4, 0) and q (5, 1), t is 5, so d is
            // measured from (4, 0).
            float t = (q.x - p.x) * ux + (q.y - p.y) * uy;
            if (t < 0.0f)
                d = length(q.x - p.x, q.y - p.y);
            else if (t > l)
                d = length(q.x - e.x, q.y - e.y);
            else
                d = length(q.x - (p.x + t * ux), q.y - (p.y + t * uy));
        }
        if (d <= rr) return 1;
    }
    return 0;
}

}  // namespace zlt::collision
