#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "system/mutex.h"

namespace zlt::game_basic {

// The hand-over of script frames between the main thread and the script
// worker: the request for a frame, the frame-ready word with its wake-up,
// the sync mutex and the frame job's stage.
//
// One cycle: a drawn frame asks for a script frame (request_frame). The
// worker takes the request (take_request), runs the frame on the script side
// only and hands it over (hand_over): the word goes up and the worker waits.
// The main thread's sync, under the sync mutex, waits at most 16 ms for the
// word (wait_for_frame), reads the script side into the drawn state and
// lowers it (release_frame). A frame that is later than that is synced by a
// later drawn frame; none is run ahead of its sync, so each sync takes one
// script frame.
//
// The overlap: the sync lowers the word with the next request already up,
// so the worker runs frame N+1 at once, while the main thread draws frame N
// from the state synced at the end of frame N; the next sync waits for N+1.
// The frame job goes on from frame to frame while no other job is queued;
// a queued job runs between two frames.
//
// The contract:
// - The script thread never touches drawn state. The main thread reads
//   script-side state only while the word is up, when the worker waits.
// - The word is raised (release) after every write of the frame and lowered
//   (release) only under the sync mutex, which the script thread never takes.
// - Input the main thread queues before drawn frame k reaches the script in
//   the frame that frame k syncs, when that frame had not yet routed its
//   input, else in the next one: frame k or k+1 shows its effect.
class Game_basic_frame_handover {
public:
    // The longest a drawn frame waits for its script frame.
    static constexpr std::chrono::milliseconds frame_wait{16};

    // ---- main thread ----

    // Asks for a script frame: once in every drawn frame, before its sync.
    void request_frame() { requested.store(1, std::memory_order_release); }
    // Under the sync mutex: true when a frame is handed over, now or within
    // frame_wait; the caller reads the script side, then release_frame().
    // Without a job on the script worker no frame can come: no wait then,
    // and the wait ends once the worker has run out of jobs.
    bool wait_for_frame();
    // Whether the script worker has a job that may hand a frame over; told
    // by the host once a drawn frame, before the sync. A scene without a
    // host never waits for script frames (its loading states, at start-up).
    void set_frame_expected(bool expected) { frame_expected.store(expected ? 1 : 0, std::memory_order_release); }
    // Lets the worker go with the request for the next frame already up.
    void release_frame() {
        request_frame();
        lower_frame_ready();
    }
    system::Mutex& get_sync_mutex() { return sync_mutex; }
    // The frame job has handed its frame over, the word is down, and it is
    // about to run the next or to end.
    bool frame_job_finishing() const {
        return job_stage.load(std::memory_order_acquire) == Stage::waiting && !is_frame_ready();
    }

    // ---- script thread ----

    // Takes the request; false when there was none.
    bool take_request() { return requested.exchange(0, std::memory_order_acq_rel) != 0; }
    // Drops a pending request; the next drawn frame asks again.
    void clear_request() { requested.store(0, std::memory_order_release); }
    // The frame's writes are done: raises the word and waits until the main
    // thread has lowered it or `stopping` answers true (tested every 1 ms).
    // `job_frame`: the frame job's own frame, not a nested one.
    template <class Stopping>
    void hand_over(bool job_frame, Stopping stopping) {
        if (job_frame && job_stage.load(std::memory_order_relaxed) == Stage::frame)
            job_stage.store(Stage::waiting, std::memory_order_release);
        raise_frame_ready();
        while (!stopping()) {
            if (wait_frame_ready(false, std::chrono::milliseconds(1))) return;
        }
    }
    // Any thread: the host queued a job for the script worker (before it is
    // queued); the script thread: its last job ended with none queued. A
    // waiting sync goes on once the worker has nothing left to run.
    void set_worker_busy(bool busy) {
        worker_busy.store(busy ? 1 : 0, std::memory_order_release);
        wake_waiter();
    }
    bool is_worker_busy() const { return worker_busy.load(std::memory_order_acquire) != 0; }
    // The frame job's stage: a frame of its own runs, or it has ended.
    void begin_job_frame() { job_stage.store(Stage::frame, std::memory_order_release); }
    void end_frame_job() { job_stage.store(Stage::none, std::memory_order_release); }
    bool is_job_frame_running() const { return job_stage.load(std::memory_order_acquire) == Stage::frame; }

    // ---- the word itself (the threads above; tests that play one side) ----

    void raise_frame_ready() { signal(1); }
    void lower_frame_ready() { signal(0); }
    bool is_frame_ready() const { return frame_ready.load(std::memory_order_acquire) != 0; }
    // Waits at most `timeout` for the word to be up (or down); true when it
    // is. A change wakes the waiter at once, so neither thread loses the rest
    // of a sleep step after the other's hand-over.
    bool wait_frame_ready(bool up, std::chrono::microseconds timeout);

private:
    struct Stage {
        enum : int32_t { none = 0, frame = 1, waiting = 2 };
    };
    void signal(int32_t value);
    void wake_waiter();

    std::atomic<int32_t> requested{0};
    std::atomic<int32_t> frame_ready{0};
    std::atomic<int32_t> job_stage{Stage::none};
    std::atomic<int32_t> frame_expected{0};
    std::atomic<int32_t> worker_busy{0};
    // Wakes the waiter of the word; not the sync mutex, which the script
    // thread never takes.
    std::mutex signal_mutex;
    std::condition_variable frame_signal;
    system::Mutex sync_mutex;
};

}  // namespace zlt::game_basic
