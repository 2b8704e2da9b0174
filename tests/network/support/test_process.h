#pragma once
// Loopback ports for the network tests (child programs: support/test_support.h).
#include "support/test_support.h"

namespace zlt::test {

// A free TCP port on 127.0.0.1 (free when asked; the caller binds it soon after).
int free_loopback_port();
// Whether something accepts connections on 127.0.0.1:port.
bool port_accepts(int port);

}  // namespace zlt::test
