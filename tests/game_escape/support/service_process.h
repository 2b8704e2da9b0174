#pragma once
// The fixture service (service/zolta_service.py) as a child process on a
// loopback address (127.0.0.1 unless given another), serving a directory tree
// of the test's; stop and start keep its port.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zlt::test {

class Service_process {
public:
    explicit Service_process(std::string root, std::string host = "127.0.0.1")
        : root(std::move(root)), host(std::move(host)) {}
    ~Service_process();
    Service_process(const Service_process&) = delete;
    Service_process& operator=(const Service_process&) = delete;

    // Starts it (on the port it had, once it had one); false when it did not come up.
    bool start();
    // SIGTERM, then SIGKILL past `stop_seconds`, which fails the test.
    void stop();
    int get_port() const { return port; }
    std::string base() const { return "http://" + host + ":" + std::to_string(port); }
    // "GET /path?query" per request so far, in order.
    std::vector<std::string> requests() const;
    // The requests whose path begins with `prefix`.
    size_t count(const std::string& prefix) const;

private:
    std::string root;
    std::string host;
    std::string log_path;
    pid_t pid = -1;
    int port = 0;

public:
    // The Python script run in the service's place (empty: the service) and
    // how long a stop waits; a test of the fixture itself changes them.
    std::string script;
    double stop_seconds = 5;
    // More of the service's options, for the next start ("--fault", path, kind).
    std::vector<std::string> options;
};

}  // namespace zlt::test
