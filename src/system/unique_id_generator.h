#pragma once
#include <cstdint>
#include <set>

#include "system/mutex.h"

namespace zlt::system {

// Small non-negative ids, unique among those in use; released ids come back.
// Safe to take on one thread and give back on another.
class Unique_id_generator {
public:
    virtual ~Unique_id_generator() = default;

    // The first free id at or after the last one handed out, wrapping from
    // 2147483647 to 0; -1 only if every non-negative int is in use.
    int get_id();
    void release_id(int id);

    int32_t next = 0;
    std::set<int32_t> used;
    Mutex mutex;
};

}  // namespace zlt::system
