/*
 * Runs a program as a child process with its standard input and output on two pipes. start forks
 * and keeps the parent's pipe ends, send writes commands, and read_available turns incoming bytes
 * into entries of lines. wait_line and fresh_lines share the index taken, so a line handed out or
 * passed over by one is not returned by the other. There is no reader thread: output is collected
 * only while wait_line, fresh_lines or finish runs.
 */
#include "framework/support/probe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace zlt::test {

Probe_process::~Probe_process() {
    // finish sets pid to -1, so a probe the test has already finished is not waited for again.
    if (pid > 0) finish(5.0);
}

bool Probe_process::start(const std::string& path) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        // A process with Mesa and SDL in it ends with their allocations still
        // held; leaks of our own code are looked for in the tests' own processes.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string probe_options = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", probe_options.c_str(), 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_probe = in[1];
    from_probe = out[0];
    if (pid < 0) {
        ::close(to_probe);
        ::close(from_probe);
        to_probe = from_probe = -1;
        return false;
    }
    // A probe that died must not take the test with it on a write.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool Probe_process::send(const std::string& line) {
    if (to_probe < 0) return false;
    const std::string data = line + "\n";
    return write(to_probe, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

void Probe_process::read_available(int timeout_ms) {
    if (from_probe < 0) return;
    pollfd wait{from_probe, POLLIN, 0};
    if (poll(&wait, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    const ssize_t count = read(from_probe, buffer, sizeof(buffer));
    // Zero is end of file. With from_probe at -1, later reads return at once and wait_line stops
    // before its deadline.
    if (count <= 0) {
        ::close(from_probe);
        from_probe = -1;
        return;
    }
    // A read can end in the middle of a line: "re" followed by "ady\n" gives the single line
    // "ready", with partial holding "re" in between.
    for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] == '\n') {
            lines.push_back(partial);
            partial.clear();
        } else {
            partial += buffer[i];
        }
    }
}

std::string Probe_process::wait_line(const std::string& prefix, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (taken < lines.size()) {
            const std::string& line = lines[taken++];
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        }
        // Tested only after the kept lines are used up, so a matching line that has already
        // arrived is found even with a wait of 0 seconds.
        if (from_probe < 0 || std::chrono::steady_clock::now() >= deadline) return "";
        read_available(20);
    }
}

std::vector<std::string> Probe_process::fresh_lines() {
    read_available(0);
    std::vector<std::string> fresh(lines.begin() + static_cast<long>(taken), lines.end());
    taken = lines.size();
    return fresh;
}

int Probe_process::finish(double seconds) {
    if (pid <= 0) return -1;
    if (to_probe >= 0) ::close(to_probe);
    to_probe = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int result = -1;
    for (;;) {
        // Drained on every round, since a probe blocked on a full output pipe could never exit.
        read_available(0);
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            zlt::test::wait_child(pid, 10);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The last output may still be in the pipe after the exit; this reads up to end of file, in at
    // most 50 waits of 100 ms.
    for (int i = 0; i < 50 && from_probe >= 0; ++i) read_available(100);
    pid = -1;
    return result;
}

}  // namespace zlt::test
