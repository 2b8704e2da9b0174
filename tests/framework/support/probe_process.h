#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace zlt::test {

// The framework probe as a child process: commands go to its standard input
// one line each, and every line it prints is kept in order.
class Probe_process {
public:
    Probe_process() = default;
    ~Probe_process();
    Probe_process(const Probe_process&) = delete;
    Probe_process& operator=(const Probe_process&) = delete;

    bool start(const std::string& path);
    bool send(const std::string& line);
    // Waits for the next line after those already taken that begins with
    // `prefix`; the lines passed over are taken too. "" when none came.
    std::string wait_line(const std::string& prefix, double seconds = 10.0);
    // Reads what has arrived without waiting; the lines not yet taken.
    std::vector<std::string> fresh_lines();
    // Closes its input and waits for it to end; its exit status, -1 when it
    // had to be killed.
    int finish(double seconds = 10.0);
    bool is_running() const { return pid > 0; }

    std::vector<std::string> lines;
    size_t taken = 0;

private:
    void read_available(int timeout_ms);

    pid_t pid = -1;
    int to_probe = -1;
    int from_probe = -1;
    std::string partial;
};

}  // namespace zlt::test
