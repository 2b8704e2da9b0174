#pragma once
#include <cmath>

namespace zlt::math {

// Scalar policy of the math types: the functions they need of their scalar,
// so a fixed-point or double build only swaps this struct.
template <class T>
struct Math_operator {
    static T sin(T a) { return static_cast<T>(std::sin(a)); }
    static T cos(T a) { return static_cast<T>(std::cos(a)); }
    static T sqrt(T a) { return static_cast<T>(std::sqrt(a)); }
    static T abs(T a) { return a < T(0) ? -a : a; }
};

}  // namespace zlt::math
