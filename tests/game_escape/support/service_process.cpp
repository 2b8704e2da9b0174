#include "game_escape/support/service_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "support/test_support.h"

namespace zlt::test {

Service_process::~Service_process() { stop(); }

bool Service_process::start() {
    if (pid > 0) return true;
    // Beside the tree it serves: two services of one test keep apart.
    if (log_path.empty()) log_path = root + "_requests.log";
    int out[2];
    if (pipe(out) != 0) return false;
    const std::string program = script.empty() ? source_dir() + "/service/zolta_service.py" : script;
    const std::string port_text = std::to_string(port);
    // Debian's interpreter: a version manager's shim in PATH costs a second a start.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Made before the fork: the child of a process with other threads may
    // only make calls that take no lock, and an allocation may wait for good
    // on a lock another thread held at the fork.
    std::vector<const char*> argv = {python, program.c_str(), "--root", root.c_str(),   "--host",
                                     host.c_str(), "--port", port_text.c_str(), "--log", log_path.c_str()};
    for (const std::string& option : options) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // It ends with the test process, also when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        execvp(python, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    ::close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{out[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    ::close(out[0]);
    if (line.rfind("listening ", 0) != 0) {
        stop();
        return false;
    }
    port = std::stoi(line.substr(10));
    return true;
}

void Service_process::stop() {
    if (pid <= 0) return;
    end_child(pid, SIGTERM, stop_seconds, "the fixture service (pid " + std::to_string(pid) + ") did not end within " +
                                              std::to_string(static_cast<int>(stop_seconds)) + " s of SIGTERM");
    pid = -1;
}

std::vector<std::string> Service_process::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(log_path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t Service_process::count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : requests())
        if (line.compare(0, 4 + prefix.size(), "GET " + prefix) == 0) ++n;
    return n;
}

}  // namespace zlt::test
