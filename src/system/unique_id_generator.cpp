/*
 * Hands out ids by scanning forward from next past those in used.
 */
#include "system/unique_id_generator.h"

#include <limits>
#include <mutex>

namespace zlt::system {

int Unique_id_generator::get_id() {
    std::lock_guard<Mutex> hold(mutex);
    constexpr int32_t largest = std::numeric_limits<int32_t>::max();
    // With every id taken, the scan below would never end.
    if (used.size() > static_cast<size_t>(largest)) return -1;
    while (used.count(next) != 0) next = (next == largest) ? 0 : next + 1;
    used.insert(next);
    // next stays on this id, so releasing it at once makes it the next one returned.
    return next;
}

void Unique_id_generator::release_id(int id) {
    std::lock_guard<Mutex> hold(mutex);
    used.erase(id);
}

}  // namespace zlt::system
