/*
 * Holds a position and an extent, and can become the upright box around another rectangle after a
 * matrix has moved it. set_rect starts from the first transformed corner with no extent and
 * stretches to take in the other three. Corners may arrive in any order, so rotation and mirroring
 * need no special case.
 */
#pragma once
#include "math/matrix4x4.h"

namespace zlt::graphics {

template <class T>
class Rect {
public:
    T x = T(0), y = T(0), width = T(0), height = T(0);

    Rect() = default;
    Rect(T x, T y, T width, T height) : x(x), y(y), width(width), height(height) {}

    // The bounding box of `rect` transformed by `matrix` (z taken as 0),
    // grown corner by corner.
    void set_rect(const math::Matrix4x4& matrix, const Rect<float>& rect) {
        const float* m = matrix.m;
        // All corners are worked out before x and y are written, so `rect` may be this very
        // object.
        const float cx[4] = {rect.x, rect.x + rect.width, rect.x + rect.width, rect.x};
        const float cy[4] = {rect.y, rect.y, rect.y + rect.height, rect.y + rect.height};
        for (int i = 0; i < 4; ++i) {
            const T px = static_cast<T>(m[0] * cx[i] + m[1] * cy[i] + m[3]);
            const T py = static_cast<T>(m[4] * cx[i] + m[5] * cy[i] + m[7]);
            if (i == 0) {
                x = px;
                y = py;
                width = height = T(0);
                continue;
            }
            if (px < x) {
                // Widened before x moves, so the right edge stays: x 10, width 5 and px 4 give
                // width 11 and x 4, with the edge still at 15.
                width += x - px;
                x = px;
            } else if (px > x + width) {
                width = px - x;
            }
            if (py < y) {
                height += y - py;
                y = py;
            } else if (py > y + height) {
                height = py - y;
            }
        }
    }
};

}  // namespace zlt::graphics
