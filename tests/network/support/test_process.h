#pragma once
// Child programs and loopback ports for the network tests.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zlt::test {

// Runs argv[0] (searched in PATH) with its output going to log_file; true on exit status 0.
bool run_program(const std::vector<std::string>& argv, const std::string& log_file);

// A free TCP port on 127.0.0.1 (free when asked; the caller binds it soon after).
int free_loopback_port();
// Whether something accepts connections on 127.0.0.1:port.
bool port_accepts(int port);

}  // namespace zlt::test
