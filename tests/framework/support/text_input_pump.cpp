/*
 * A thread calls service about every 2 ms until stop clears running and joins it. service keeps
 * the window job queued and, when the input raises restart, ends its process and starts it again.
 */
#include "framework/support/text_input_pump.h"

#include <chrono>

namespace zlt::test {

Text_input_pump::Text_input_pump(framework::Text_input_sdl_windows& input) : input(input) {
    thread = std::thread([this] {
        while (running.load()) {
            if (service(this->input)) restarts.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

Text_input_pump::~Text_input_pump() { stop(); }

void Text_input_pump::stop() {
    running.store(false);
    if (thread.joinable()) thread.join();
}

bool Text_input_pump::service(framework::Text_input_sdl_windows& input) {
    auto& channel = input.process.channel;
    if (channel.is_idle()) channel.add_job_to_queue(&input.window_job);
    channel.poll();
    if (input.restart.load() != 0) {
        input.process.fin();
        input.process.init(16);
        // Both flags drop only after init, so shown at 0 means the new run was already started.
        input.restart.store(0);
        input.shown.store(0);
        return true;
    }
    return false;
}

}  // namespace zlt::test
