#pragma once
#include <cstdint>

namespace zlt::framework {

// The orientation the player last fitted the window to: 0 none yet,
// 1 portrait, 2 landscape.
class Main_window_rotation {
public:
    virtual ~Main_window_rotation() {}

    int32_t value = 0;
};

}  // namespace zlt::framework
