/*
 * Checks products, inverses and point transforms against values worked out by hand and against
 * identities such as a matrix times its inverse. Elements are stored row by row and points are
 * columns, so in product(a, b) the matrix b acts first, and a translation sits in elements 3, 7
 * and 11. The helpers return matrices by value so that tests can nest them. Results are compared
 * exactly where the arithmetic allows it and with a tolerance where rounding comes in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/matrix4x4.h"
#include "math/vector3.h"

using zlt::math::Matrix4x4;
using zlt::math::Vector3;

namespace {

const float pi = 3.14159265358979f;

Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m;
    m.set_translate(x, y, z);
    return m;
}
Matrix4x4 rotation(float a) {
    Matrix4x4 m;
    m.set_rotate_z(a);
    return m;
}
Matrix4x4 scale(float x, float y, float z) {
    Matrix4x4 m;
    m.set_scale(x, y, z);
    return m;
}
// The result goes into a matrix of its own, so expected values made here do not depend on mult
// coping with an output that is also an input.
Matrix4x4 product(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 out;
    Matrix4x4::mult(a, b, out);
    return out;
}
// An affine matrix with every element of the upper 3 x 4 block in use.
Matrix4x4 general_affine() {
    Matrix4x4 m = product(product(translation(3, -7, 2), rotation(0.7f)), scale(2, -0.5f, 3));
    // Rotation about z and scaling leave elements 2, 6, 8 and 9 at zero, and the shear fills them.
    // The 3 by 3 determinant is -3 * 1.272, about -3.8, so the inverse exists.
    Matrix4x4 shear;
    shear.m[1] = 0.3f;
    shear.m[2] = -0.2f;
    shear.m[6] = 0.4f;
    shear.m[8] = 0.1f;
    shear.m[9] = -0.6f;
    return product(m, shear);
}

void expect_near(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}
// Allows no rounding difference, though 0 and -0 count as equal.
void expect_exact(const Matrix4x4& actual, const Matrix4x4& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

}  // namespace

TEST(Matrix4x4, new_matrix_is_identity) {
    Matrix4x4 m;
    // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
}

TEST(Matrix4x4, identity_on_either_side_leaves_the_other_unchanged) {
    const std::vector<Matrix4x4> cases = {translation(1, 2, 3), rotation(0.5f), scale(2, 4, 1), general_affine()};
    const Matrix4x4 identity;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Multiplying by 1 and adding zeros does not round, so even the general matrix must come
        // back exactly.
        expect_exact(product(identity, cases[i]), cases[i]);
        expect_exact(product(cases[i], identity), cases[i]);
    }
}

TEST(Matrix4x4, translation_after_rotation_maps_point) {
    // Rotate first (x onto y), then translate: (1, 0, 0) -> (0, 1, 0) -> (1, 3, 3).
    Matrix4x4 m = product(translation(1, 2, 3), rotation(pi / 2));
    Vector3 out;
    Matrix4x4::transform(m, Vector3(1, 0, 0), out);
    EXPECT_NEAR(out.x, 1, 1e-6f);
    EXPECT_NEAR(out.y, 3, 1e-6f);
    EXPECT_NEAR(out.z, 3, 1e-6f);
    // The other order would translate first and then turn: a different point.
    Matrix4x4::transform(product(rotation(pi / 2), translation(1, 2, 3)), Vector3(1, 0, 0), out);
    // (1, 0, 0) -> (2, 2, 3) -> (-2, 2, 3).
    EXPECT_NEAR(out.x, -2, 1e-6f);
    EXPECT_NEAR(out.y, 2, 1e-6f);
}

TEST(Matrix4x4, product_is_row_by_column) {
    Matrix4x4 a, b;
    // No value repeats within a matrix, so a wrong row or column shows in the sum. Small whole
    // numbers are exact in float.
    for (int i = 0; i < 16; ++i) {
        a.m[i] = static_cast<float>(i + 1);
        b.m[i] = static_cast<float>(16 - i);
    }
    Matrix4x4 out = product(a, b);
    // Row 0 of a is 1 2 3 4, column 0 of b is 16 12 8 4; row 3 of a is 13..16, column 2 of b is 14 10 6 2.
    EXPECT_EQ(out.m[0], 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4);
    // Element 14 is row 3, column 2, as 3 * 4 + 2 = 14; the sum is 182 + 140 + 90 + 32 = 444.
    EXPECT_EQ(out.m[14], 13 * 14 + 14 * 10 + 15 * 6 + 16 * 2);
}

TEST(Matrix4x4, affine_inverse_of_built_matrices) {
    struct Case {
        const char* name;
        Matrix4x4 m, inverse;
    };
    // These inverses are known without inverting: negate the shift, take the reciprocal of each
    // factor, turn back by the same angle.
    const std::vector<Case> cases = {
        {"translation", translation(4, 5, 6), translation(-4, -5, -6)},
        {"scale", scale(2, 4, 1), scale(0.5f, 0.25f, 1)},
        {"rotation", rotation(0.9f), rotation(-0.9f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4x4 out;
        Matrix4x4::affine_inverse(c.m, out);
        expect_near(out, c.inverse, 1e-6f);
    }
}

TEST(Matrix4x4, general_affine_times_its_inverse_is_identity) {
    Matrix4x4 m = general_affine(), inverse;
    Matrix4x4::affine_inverse(m, inverse);
    // The tolerance is wider than for the simple cases because the rounding of the inverse and of
    // the product add up. Both orders are checked.
    expect_near(product(m, inverse), Matrix4x4(), 1e-5f);
    expect_near(product(inverse, m), Matrix4x4(), 1e-5f);
}

TEST(Matrix4x4, affine_inverse_ignores_the_bottom_row) {
    Matrix4x4 m = general_affine(), skewed = m, a, b;
    skewed.m[12] = 5;
    skewed.m[13] = -1;
    skewed.m[15] = 9;
    Matrix4x4::affine_inverse(m, a);
    Matrix4x4::affine_inverse(skewed, b);
    expect_exact(b, a);
    // The bottom row of the result is written as 0 0 0 1, not carried over from the 5 and 9 of the
    // input.
    EXPECT_EQ(b.m[12], 0);
    EXPECT_EQ(b.m[15], 1);
}

TEST(Matrix4x4, transform_ignores_the_bottom_row) {
    Matrix4x4 m = product(translation(1, 2, 3), scale(2, 3, 4));
    m.m[12] = 7;
    m.m[13] = 8;
    m.m[14] = 9;
    // Dividing by a fourth coordinate would use 7 + 8 + 9 + 0 = 24 here. Ignoring the row gives
    // (1, 1, 1) -> (2, 3, 4) -> (3, 5, 7).
    m.m[15] = 0;
    Vector3 out;
    Matrix4x4::transform(m, Vector3(1, 1, 1), out);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 5);
    EXPECT_EQ(out.z, 7);
}

TEST(Matrix4x4, results_may_overwrite_an_argument) {
    const Matrix4x4 a = general_affine(), b = product(translation(-2, 1, 5), rotation(1.3f));
    // Expected values come from separate outputs. Writing straight into a shared argument would
    // destroy elements that later sums still read.
    Matrix4x4 expected = product(a, b), left = a, right = b;
    Matrix4x4::mult(left, b, left);
    Matrix4x4::mult(a, right, right);
    expect_exact(left, expected);
    expect_exact(right, expected);

    Matrix4x4 inverse, in_place = a;
    Matrix4x4::affine_inverse(a, inverse);
    Matrix4x4::affine_inverse(in_place, in_place);
    expect_exact(in_place, inverse);

    Vector3 v(1, 2, 3), expected_v;
    Matrix4x4::transform(a, v, expected_v);
    Matrix4x4::transform(a, v, v);
    EXPECT_EQ(v.x, expected_v.x);
    EXPECT_EQ(v.y, expected_v.y);
    EXPECT_EQ(v.z, expected_v.z);
}
