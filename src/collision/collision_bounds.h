#pragma once
#include "collision/collision_box.h"

namespace zlt::collision {

// World bounds as detection reads them: the box, and its right and top edges
// as they were found. Far from the origin x + width rounds away from the
// right edge by as much as the coordinates' spacing (256 at 2^31), enough to
// lose every overlap with the bodies a node holds beside a far one.
struct Collision_bounds {
    Collision_box box;
    float right = 0.0f, top = 0.0f;

    Collision_bounds() = default;
    Collision_bounds(float left, float bottom, float right, float top)
        : box(left, bottom, right - left, top - bottom), right(right), top(top) {}

    // The smallest bounds that hold the points.
    static Collision_bounds of_points(const float* xs, const float* ys, int count) {
        float left = xs[0], right = xs[0], bottom = ys[0], top = ys[0];
        for (int i = 1; i < count; ++i) {
            if (xs[i] < left) left = xs[i];
            if (xs[i] > right) right = xs[i];
            if (ys[i] < bottom) bottom = ys[i];
            if (ys[i] > top) top = ys[i];
        }
        return Collision_bounds(left, bottom, right, top);
    }
};

}  // namespace zlt::collision
