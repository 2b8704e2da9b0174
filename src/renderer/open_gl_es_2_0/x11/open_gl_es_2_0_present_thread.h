#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace zlt::renderer {

// Frames of a software rasteriser, drawn into two off-screen targets in turn
// and shown from a thread of its own: the thread waits until the rasteriser
// has drawn a frame, reads it back and puts it in the window, while the main
// thread makes the next frame and the rasteriser draws that one. Without it
// the main thread waits for each frame's drawing at the present.
//
// The thread draws nothing: it has a context of its own that shares the
// renderer's objects, current with no surface, and an X connection of its
// own. A target is the main thread's from bind_target to hand_over, then the
// thread's until it has shown it. What the two share is guarded by one mutex.
// Every call is the main thread's, with the renderer's context current.
class Open_gl_es_2_0_present_thread {
public:
    struct Setup {
        void* egl_display = nullptr;
        void* egl_config = nullptr;
        // The renderer's context: the thread's shares its objects.
        void* egl_context = nullptr;
        // The window's X11 Display*: the thread connects to the same server.
        void* x_display = nullptr;
        unsigned long window = 0;
        int width = 0;
        int height = 0;
    };

    Open_gl_es_2_0_present_thread();
    ~Open_gl_es_2_0_present_thread();
    Open_gl_es_2_0_present_thread(const Open_gl_es_2_0_present_thread&) = delete;
    Open_gl_es_2_0_present_thread& operator=(const Open_gl_es_2_0_present_thread&) = delete;

    // Makes the two targets and starts the thread, which sets itself up
    // meanwhile and then shows what was handed over; a later hand_over
    // learns whether it could. False, with nothing kept, where the device
    // lacks what it takes.
    bool start(const Setup& setup);
    // Ends the thread, dropping frames it has not shown, and frees the
    // targets; the window's own framebuffer is bound again.
    void stop();
    bool is_started() const { return started; }

    // Binds the target the frame is drawn into, once the thread has shown
    // the frame it held. `over_last`, at the frame's first drawing: the frame
    // does not begin with a clear and draws over the last one, so it goes
    // into the same target, once that one is shown.
    void bind_target(bool over_last = false);
    // Whether a frame that begins with a clear can be drawn now, without a
    // wait for the thread.
    bool is_target_free();
    // The bound target holds a whole frame: the thread shows it, and the next
    // frame goes into the other target. False when the thread cannot (it
    // could not set itself up, or a put failed): the frame is still bound,
    // for the caller to show itself.
    bool hand_over();
    // Returns once every frame handed over is in the window (or was lost to
    // a failed put).
    void finish();
    // Both targets at a new size; what was handed over is shown first.
    // False when the device refuses: the caller stops the thread.
    bool resize(int width, int height);
    // Frames the thread has put in the window.
    uint64_t get_shown_count();

private:
    struct Job {
        int target = 0;
        void* fence = nullptr;
        int width = 0;
        int height = 0;
    };
    class Worker;
    friend class Worker;

    // The thread's body: set up, show frames until stopped, tear down.
    void run();
    bool make_targets(int width, int height);
    void delete_targets();

    Setup setup;
    bool started = false;
    int current = 0;
    // A frame was handed over, and the frame after it has bound its target.
    bool any_handed_over = false;
    bool bound_this_frame = false;
    int width = 0;
    int height = 0;
    uint32_t framebuffers[2] = {0, 0};
    uint32_t colour_buffers[2] = {0, 0};
    uint32_t depth_buffers[2] = {0, 0};
    std::unique_ptr<Worker> worker;

    std::mutex lock;
    std::condition_variable changed;
    // Guarded by `lock`.
    std::deque<Job> jobs;
    bool held[2] = {false, false};
    bool failed = false;
    bool stop_asked = false;
    uint64_t shown = 0;
};

}  // namespace zlt::renderer
