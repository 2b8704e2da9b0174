#pragma once
#include <cstdint>

#include "framework/event_base.h"

namespace zlt::framework {

// The mouse as a single touch point, in window pixels from the top-left corner.
class Event_touch : public Event_base {
public:
    struct Phase {
        enum Enum { Down = 1, Move = 2, Up = 3 };
    };

    int32_t phase = Phase::Down;
    // A receiver that consumes the touch sets this to 0, which ends the search
    // for further receivers.
    int32_t unhandled = 1;
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace zlt::framework
