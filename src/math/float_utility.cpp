/*
 * Rules out NaN and both range ends before the cast, 2147483520 being the largest float below
 * 2^31.
 */
#include "math/float_utility.h"

#include <limits>

namespace zlt::math {

int32_t Float_utility::truncate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483520.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace zlt::math
