#pragma once
#include <chrono>
#include <cstddef>

namespace zlt::network {

// Limits that end a request as a failure instead of letting it hang or
// fill the memory.
struct HTTP_client_settings {
    // Longest wait for any progress: name lookup, connect, handshake, a write or a read.
    std::chrono::milliseconds no_progress_timeout{30000};
    // Largest body (and header block) a response may bring.
    size_t body_limit = size_t(64) << 20;
};

}  // namespace zlt::network
