#pragma once
#include <cstdint>

namespace zlt::math {

// Float conversions shared by the places that turn world or script
// coordinates into integers.
class Float_utility {
public:
    // Toward zero, and inside int's range, so no undefined conversion is
    // made; NaN gives 0.
    static int32_t truncate(float v);
};

}  // namespace zlt::math
