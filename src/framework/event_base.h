#pragma once
#include <cstdint>

namespace zlt::framework {

// The base of the events the main loop builds and hands to the event handler.
class Event_base {
public:
    virtual ~Event_base() {}

    // 1 for every event the main loop builds; the touch queue of the script
    // world treats 1 as a touch.
    int32_t kind = 1;
};

}  // namespace zlt::framework
