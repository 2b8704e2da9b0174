#pragma once
// What the process holds, as the kernel counts it: a memory peak measured
// from outside, as a user would. Linux only.
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace zlt::test {

// A field of /proc/self/status in bytes: "VmRSS" (resident now) or "VmHWM"
// (the most resident since the last reset_peak); 0 where there is none.
inline uint64_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Brings the peak down to what is resident now, and returns that. From here
// on large blocks are mapped and unmapped, so that what is resident is what
// is held, not what the allocator kept.
inline uint64_t reset_peak() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_bytes("VmRSS");
}

}  // namespace zlt::test
