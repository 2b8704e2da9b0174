#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zlt::test {

// A test's own connection and, optionally, a plain mapped window standing in
// for the game window; with helpers to look at windows and drive them.
class X_test_window {
public:
    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool viewable = false;
        bool exists = false;
    };

    // Opens a connection; with a size, also a top-level window at (0, 0).
    explicit X_test_window(int width = 0, int height = 0);
    ~X_test_window();
    X_test_window(const X_test_window&) = delete;
    X_test_window& operator=(const X_test_window&) = delete;

    Display* display = nullptr;
    unsigned long window = 0;

    // Position relative to the window's parent.
    Geometry geometry(unsigned long of);
    // Position on the screen.
    void screen_position(unsigned long of, int& x, int& y);
    // Pixels of a window as 0xRRGGBB, row by row from the top; empty when it
    // cannot be read.
    std::vector<uint32_t> pixels(unsigned long of, int x, int y, int width, int height);
    uint32_t pixel(unsigned long of, int x, int y);
    // Number of children of a window.
    int child_count(unsigned long of);
    // Gives each key symbol a key of its own among the keys the keyboard
    // leaves unused, so xdotool types them without rebinding a key on the fly.
    bool bind_spare_keys(const std::vector<unsigned long>& keysyms);
    // A left click at the centre of a window, through xdotool.
    bool click_centre(unsigned long of);
};

// Polls `done` until it holds or `seconds` pass.
template <class Predicate>
bool wait_until(Predicate done, double seconds = 10.0);

// Runs a command line made by the test itself; true when it exits with 0.
bool run_tool(const std::string& command);

}  // namespace zlt::test

#include <chrono>
#include <thread>

template <class Predicate>
bool zlt::test::wait_until(Predicate done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
