/*
 * Words byte sizes and refused charges for messages.
 */
#include "system/memory_budget.h"

namespace zlt::system {

std::string Memory_budget::text_of(uint64_t bytes) {
    constexpr uint64_t mebibyte = uint64_t(1) << 20;
    // 1048576 gives "1 MiB", 1572864 stays "1572864 bytes"; the first test keeps zero, which also
    // divides evenly, in bytes.
    if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string Memory_budget::passed_text() const { return "would pass the game's memory budget of " + text_of(limit); }

}  // namespace zlt::system
