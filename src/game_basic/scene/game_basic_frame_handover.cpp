/*
 * Puts threads to sleep on the frame-ready word and wakes them when it, or the worker's busy
 * state, is set.
 */
#include "game_basic/scene/game_basic_frame_handover.h"

namespace zlt::game_basic {

constexpr std::chrono::milliseconds Game_basic_frame_handover::frame_wait;

void Game_basic_frame_handover::signal(int32_t value) {
    frame_ready.store(value, std::memory_order_release);
    wake_waiter();
}

void Game_basic_frame_handover::wake_waiter() {
    // Taken and let go: a waiter between its test and its sleep sees the change.
    { std::lock_guard<std::mutex> hold(signal_mutex); }
    frame_signal.notify_all();
}

bool Game_basic_frame_handover::wait_for_frame() {
    // No frame can come, so the word is answered as it stands.
    if (frame_expected.load(std::memory_order_acquire) == 0) return is_frame_ready();
    std::unique_lock<std::mutex> hold(signal_mutex);
    frame_signal.wait_for(hold, frame_wait, [this] { return is_frame_ready() || !is_worker_busy(); });
    // The wait may also have ended by timeout or an idle worker, so the word decides.
    return is_frame_ready();
}

bool Game_basic_frame_handover::wait_frame_ready(bool up, std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> hold(signal_mutex);
    return frame_signal.wait_for(hold, timeout, [this, up] { return is_frame_ready() == up; });
}

}  // namespace zlt::game_basic
