/*
 * Holds three scalars, zero unless given, which Matrix4x4_template transforms as a point with w of
 * 1.
 */
#pragma once
#include "math/math_operator.h"

namespace zlt::math {

template <class T, class Operator = Math_operator<T>>
struct Vector3_template {
    T x = T(0), y = T(0), z = T(0);

    Vector3_template() = default;
    Vector3_template(T x, T y, T z) : x(x), y(y), z(z) {}
};

using Vector3 = Vector3_template<float>;

}  // namespace zlt::math
