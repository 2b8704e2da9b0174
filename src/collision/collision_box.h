#pragma once

namespace zlt::collision {

// An axis-aligned rectangle, y upwards: (x, y) is the corner with the
// smallest coordinates.
struct Collision_box {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    Collision_box() = default;
    Collision_box(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}

    // The smallest box that holds the points.
    void set_rect(const float* xs, const float* ys, int count) {
        float left = xs[0], right = xs[0], bottom = ys[0], top = ys[0];
        for (int i = 1; i < count; ++i) {
            if (xs[i] < left) left = xs[i];
            if (xs[i] > right) right = xs[i];
            if (ys[i] < bottom) bottom = ys[i];
            if (ys[i] > top) top = ys[i];
        }
        x = left;
        y = bottom;
        width = right - left;
        height = top - bottom;
    }
};

}  // namespace zlt::collision
