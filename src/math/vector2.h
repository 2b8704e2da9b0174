/*
 * Holds two scalars, zero unless given; a different Operator makes a distinct type without
 * conversion.
 */
#pragma once
#include "math/math_operator.h"

namespace zlt::math {

template <class T, class Operator = Math_operator<T>>
struct Vector2_template {
    T x = T(0), y = T(0);

    Vector2_template() = default;
    Vector2_template(T x, T y) : x(x), y(y) {}
};

using Vector2 = Vector2_template<float>;

}  // namespace zlt::math
