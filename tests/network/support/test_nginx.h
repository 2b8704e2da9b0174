#pragma once
// A real nginx on loopback ports, configured inside the test's temporary directory.
#include <sys/types.h>

#include <string>

namespace zlt::test {

// nginx serving root over plain HTTP and over TLS with cert/key, started on
// construction and stopped on destruction (it also dies with the test process).
class Test_nginx {
public:
    Test_nginx(const std::string& dir, const std::string& root, const std::string& cert, const std::string& key);
    ~Test_nginx();
    Test_nginx(const Test_nginx&) = delete;
    Test_nginx& operator=(const Test_nginx&) = delete;

    bool started() const { return pid > 0; }
    std::string http_url(const std::string& path) const;
    std::string https_url(const std::string& path) const;
    // The error log, for failure messages.
    std::string error_log() const;

    int http_port = 0;
    int https_port = 0;

private:
    bool start(const std::string& root, const std::string& cert, const std::string& key);
    void kill_server();

    std::string dir;
    pid_t pid = -1;
};

}  // namespace zlt::test
