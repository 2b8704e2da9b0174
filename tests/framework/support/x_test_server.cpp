#include "framework/support/x_test_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"

namespace zlt::test {

X_test_server::X_test_server(int width, int height, const std::vector<std::string>& arguments) {
    // Before any other Xlib call of the process.
    XInitThreads();
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                                     "-nolisten", "tcp", "-noreset"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        // It reports every display number it finds taken on the way.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it listens.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fds[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    const char* old = std::getenv("DISPLAY");
    had_display = old != nullptr;
    if (old != nullptr) previous_display = old;
    name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    // Wait until a client gets in.
    while (std::chrono::steady_clock::now() < deadline) {
        Display* display = XOpenDisplay(name.c_str());
        if (display != nullptr) {
            XCloseDisplay(display);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    name.clear();
}

X_test_server::~X_test_server() {
    if (pid > 0) end_child(pid, SIGTERM, 10, "the test's X server (pid " + std::to_string(pid) + ") did not end");
    if (had_display)
        setenv("DISPLAY", previous_display.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace zlt::test

// Fontconfig keeps its configuration, and Xlib its locale modifiers, for the
// life of the process; under LeakSanitizer that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libX11.so\n"; }
