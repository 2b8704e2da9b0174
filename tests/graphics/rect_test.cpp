/*
 * Checks that set_rect gives the axis-aligned box around a rectangle after a matrix has moved it,
 * against values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/rect.h"

using zlt::graphics::Rect;
using zlt::math::Matrix4x4;

TEST(Rect, bounding_box_of_transformed_rectangle) {
    struct Case {
        const char* name;
        Matrix4x4 matrix;
        Rect<float> expected;
    };
    Matrix4x4 rotate;
    rotate.set_rotate_z(static_cast<float>(M_PI / 2));
    Matrix4x4 shift;
    shift.set_translate(10, -3, 5);
    Matrix4x4 mirror;
    mirror.set_scale(-2, 1, 1);
    // The quarter turn takes (x, y) to (-y, x): x from 1 to 4 and y from 2 to 6 become x from -6
    // to -2 and y from 1 to 4.
    const Case cases[] = {
        {"identity", Matrix4x4(), Rect<float>(1, 2, 3, 4)},
        {"rotation by 90 degrees", rotate, Rect<float>(-6, 1, 4, 3)},
        {"translation", shift, Rect<float>(11, -1, 3, 4)},
        {"mirror and scale", mirror, Rect<float>(-8, 2, 6, 4)},
    };
    for (const Case& c : cases) {
        Rect<float> box;
        box.set_rect(c.matrix, Rect<float>(1, 2, 3, 4));
        EXPECT_NEAR(box.x, c.expected.x, 1e-5) << c.name;
        EXPECT_NEAR(box.y, c.expected.y, 1e-5) << c.name;
        EXPECT_NEAR(box.width, c.expected.width, 1e-5) << c.name;
        EXPECT_NEAR(box.height, c.expected.height, 1e-5) << c.name;
    }
}
