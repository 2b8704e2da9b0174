#pragma once
#include <cstdint>

namespace zlt::system {

// A device resource that can be rebuilt after the rendering device was lost:
// clear drops the device object, restore_data prepares the data (any thread),
// restore_device rebuilds the device object (main thread) and sets restored
// when it succeeded.
class Restorable {
public:
    virtual ~Restorable();
    virtual int clear();
    virtual int restore_data();
    virtual int restore_device();

    int32_t restored = 0;
};

}  // namespace zlt::system
