#pragma once
#include <cstdint>

#include "framework/event_base.h"

namespace zlt::framework {

// A key press or release with its engine key code.
class Event_keyboard : public Event_base {
public:
    struct Phase {
        enum Enum { Down = 1, Up = 2 };
    };

    // The engine code of an SDL 1.2 key symbol: digits 1-10, letters a-z
    // 11-36, up 37, down 38, left 39, right 40, anything else 0. Taken from
    // the symbol, not the typed character, so shift and layout do not matter.
    static int32_t key_code(int symbol);

    int32_t phase = Phase::Down;
    int32_t key = 0;
};

}  // namespace zlt::framework
