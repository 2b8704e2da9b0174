#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace zlt::test {

// A private Xvfb for one test process, so that focus, pointer and typed keys
// are not shared with tests running beside it. DISPLAY points at it while it
// lives.
class X_test_server {
public:
    // `arguments` go to Xvfb after its own (such as "-extension", "MIT-SHM").
    X_test_server(int width = 1280, int height = 1024, const std::vector<std::string>& arguments = {});
    ~X_test_server();
    X_test_server(const X_test_server&) = delete;
    X_test_server& operator=(const X_test_server&) = delete;

    bool is_running() const { return pid > 0 && !name.empty(); }
    const std::string& get_name() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
    std::string previous_display;
    bool had_display = false;
};

}  // namespace zlt::test
