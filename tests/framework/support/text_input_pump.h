#pragma once
#include <atomic>
#include <thread>

#include "framework/main_window/text_input_sdl_windows.h"

namespace zlt::test {

// Stands in for the main loop's servicing of the text-input thread: queues
// the window job whenever the channel is idle, polls it, restarts the thread
// after each dialog. Counts the restarts.
class Text_input_pump {
public:
    explicit Text_input_pump(framework::Text_input_sdl_windows& input);
    ~Text_input_pump();
    Text_input_pump(const Text_input_pump&) = delete;
    Text_input_pump& operator=(const Text_input_pump&) = delete;

    // One pass, as the main loop runs it each frame; true when it restarted the thread.
    static bool service(framework::Text_input_sdl_windows& input);
    void stop();

    std::atomic<int> restarts{0};

private:
    framework::Text_input_sdl_windows& input;
    std::atomic<bool> running{true};
    std::thread thread;
};

}  // namespace zlt::test
