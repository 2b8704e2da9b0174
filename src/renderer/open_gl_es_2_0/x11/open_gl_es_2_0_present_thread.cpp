#include "renderer/open_gl_es_2_0/x11/open_gl_es_2_0_present_thread.h"

// Keeps Xlib's macros out of this file; the X side is the presenter's.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "renderer/open_gl_es_2_0/x11/open_gl_es_2_0_shm_presenter.h"
#include "system/thread.h"

namespace zlt::renderer {

namespace {

struct Fence_calls {
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
};

// Looked up once: EGL's own entry points are the same for every display and
// context, and a frame's hand-over uses two of them.
const Fence_calls& fence_calls() {
    static const Fence_calls calls = [] {
        Fence_calls found;
        found.create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
        found.wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
        found.destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        return found;
    }();
    return calls;
}

bool has_word(const char* list, const char* word) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(word);
    for (const char* at = std::strstr(list, word); at != nullptr; at = std::strstr(at + length, word))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

// What both threads need of the device: fences a thread other than the
// drawing one can wait for, a context with no surface, targets of four bytes
// a pixel.
bool device_has_what_it_takes(EGLDisplay display) {
    const char* egl = eglQueryString(display, EGL_EXTENSIONS);
    const char* gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const Fence_calls& calls = fence_calls();
    return has_word(egl, "EGL_KHR_fence_sync") && has_word(egl, "EGL_KHR_surfaceless_context") &&
           has_word(gl, "GL_OES_EGL_sync") && has_word(gl, "GL_OES_rgb8_rgba8") && calls.create != nullptr &&
           calls.wait != nullptr && calls.destroy != nullptr;
}

// The thread's own framebuffers on the shared colour buffers.
struct Reading_targets {
    GLuint framebuffers[2] = {0, 0};
    int width = 0;
    int height = 0;

    // Attached anew at every size: another context's change of the storage
    // leaves this one's framebuffers as they were.
    bool attach(const uint32_t (&colour)[2], int w, int h) {
        if (framebuffers[0] != 0 && w == width && h == height) return true;
        release();
        glGenFramebuffers(2, framebuffers);
        for (int i = 0; i < 2; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour[i]);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                release();
                return false;
            }
        }
        width = w;
        height = h;
        return true;
    }

    void release() {
        if (framebuffers[0] != 0) glDeleteFramebuffers(2, framebuffers);
        framebuffers[0] = framebuffers[1] = 0;
        width = height = 0;
    }
};

}  // namespace

class Open_gl_es_2_0_present_thread::Worker : public system::Thread {
public:
    explicit Worker(Open_gl_es_2_0_present_thread& owner) : owner(owner) {}
    int on_execute() override {
        owner.run();
        return 0;
    }

private:
    Open_gl_es_2_0_present_thread& owner;
};

Open_gl_es_2_0_present_thread::Open_gl_es_2_0_present_thread() = default;

Open_gl_es_2_0_present_thread::~Open_gl_es_2_0_present_thread() { stop(); }

bool Open_gl_es_2_0_present_thread::start(const Setup& wanted) {
    stop();
    if (wanted.egl_display == nullptr || wanted.egl_context == nullptr || wanted.x_display == nullptr ||
        wanted.window == 0 || wanted.width <= 0 || wanted.height <= 0 ||
        !device_has_what_it_takes(static_cast<EGLDisplay>(wanted.egl_display)))
        return false;
    setup = wanted;
    if (!make_targets(wanted.width, wanted.height)) {
        delete_targets();
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        jobs.clear();
        held[0] = held[1] = false;
        failed = stop_asked = false;
    }
    worker = std::make_unique<Worker>(*this);
    worker->start();
    if (worker->start_failed != 0) {
        worker.reset();
        delete_targets();
        return false;
    }
    started = true;
    current = 0;
    any_handed_over = bound_this_frame = false;
    return true;
}

void Open_gl_es_2_0_present_thread::stop() {
    if (!started) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        stop_asked = true;
    }
    changed.notify_all();
    worker->end();
    worker.reset();
    delete_targets();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    started = false;
}

bool Open_gl_es_2_0_present_thread::make_targets(int w, int h) {
    if (framebuffers[0] == 0) {
        glGenFramebuffers(2, framebuffers);
        glGenRenderbuffers(2, colour_buffers);
        glGenRenderbuffers(2, depth_buffers);
    }
    for (int i = 0; i < 2; ++i) {
        glBindRenderbuffer(GL_RENDERBUFFER, colour_buffers[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
        // The depth the window's surface has.
        glBindRenderbuffer(GL_RENDERBUFFER, depth_buffers[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffers[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffers[i]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    width = w;
    height = h;
    // Storage that could not be had leaves a target incomplete, caught above; the error
    // word may hold an older call's error that is not this one's.
    return true;
}

void Open_gl_es_2_0_present_thread::delete_targets() {
    if (framebuffers[0] != 0) glDeleteFramebuffers(2, framebuffers);
    if (colour_buffers[0] != 0) glDeleteRenderbuffers(2, colour_buffers);
    if (depth_buffers[0] != 0) glDeleteRenderbuffers(2, depth_buffers);
    for (int i = 0; i < 2; ++i) framebuffers[i] = colour_buffers[i] = depth_buffers[i] = 0;
    width = height = 0;
}

void Open_gl_es_2_0_present_thread::bind_target(bool over_last) {
    if (!started) return;
    if (!bound_this_frame) {
        bound_this_frame = true;
        if (over_last && any_handed_over) current = 1 - current;
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return !held[current]; });
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[current]);
}

bool Open_gl_es_2_0_present_thread::is_target_free() {
    if (!started) return false;
    std::lock_guard<std::mutex> hold(lock);
    return !held[current];
}

bool Open_gl_es_2_0_present_thread::hand_over() {
    if (!started) return false;
    const EGLDisplay display = static_cast<EGLDisplay>(setup.egl_display);
    const Fence_calls& calls = fence_calls();
    EGLSyncKHR fence = calls.create(display, EGL_SYNC_FENCE_KHR, nullptr);
    // Without a fence the frame is drawn before it is handed over.
    if (fence == EGL_NO_SYNC_KHR) {
        glFinish();
        fence = nullptr;
    } else {
        glFlush();
    }
    bool queued = false;
    {
        // A thread still setting itself up takes the frame once it is done
        // (or drops it, failing): the first frames need not wait for that.
        std::lock_guard<std::mutex> hold(lock);
        if (!failed) {
            held[current] = true;
            jobs.push_back(Job{current, fence, width, height});
            queued = true;
        }
    }
    if (!queued) {
        if (fence != nullptr) calls.destroy(display, fence);
        return false;
    }
    changed.notify_all();
    current = 1 - current;
    any_handed_over = true;
    bound_this_frame = false;
    return true;
}

void Open_gl_es_2_0_present_thread::finish() {
    if (!started) return;
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !held[0] && !held[1]; });
}

bool Open_gl_es_2_0_present_thread::resize(int w, int h) {
    if (!started) return false;
    if (w == width && h == height) return true;
    if (w <= 0 || h <= 0) return false;
    finish();
    // Neither target holds a frame of the new size.
    any_handed_over = false;
    return make_targets(w, h);
}

uint64_t Open_gl_es_2_0_present_thread::get_shown_count() {
    std::lock_guard<std::mutex> hold(lock);
    return shown;
}

void Open_gl_es_2_0_present_thread::run() {
    const EGLDisplay display = static_cast<EGLDisplay>(setup.egl_display);
    const Fence_calls& calls = fence_calls();
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, static_cast<EGLConfig>(setup.egl_config),
                                          static_cast<EGLContext>(setup.egl_context), attributes);
    void* connection = nullptr;
    Open_gl_es_2_0_shm_presenter presenter;
    Reading_targets reading;
    bool ready = context != EGL_NO_CONTEXT &&
                 eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    if (ready) {
        connection = Open_gl_es_2_0_shm_presenter::open_connection(setup.x_display);
        ready = connection != nullptr && presenter.init(connection, setup.window, false);
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        failed = !ready;
    }
    changed.notify_all();
    while (ready) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [this] { return stop_asked || !jobs.empty(); });
            if (stop_asked) break;
            job = jobs.front();
            jobs.pop_front();
        }
        if (job.fence != nullptr) {
            calls.wait(display, job.fence, 0, EGL_FOREVER_KHR);
            calls.destroy(display, job.fence);
        }
        bool put = reading.attach(colour_buffers, job.width, job.height);
        if (put) {
            glBindFramebuffer(GL_FRAMEBUFFER, reading.framebuffers[job.target]);
            put = presenter.present(job.width, job.height);
        }
        // With no frame behind it, the frame is in the window before it
        // counts as shown (finish() then means the window holds it); a
        // frame behind it waits for the server before it reuses the image.
        bool last = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            last = jobs.empty();
        }
        if (put && last) presenter.finish();
        {
            std::lock_guard<std::mutex> hold(lock);
            held[job.target] = false;
            if (put)
                ++shown;
            else
                failed = true;
        }
        changed.notify_all();
        if (!put) break;
    }
    {
        // Frames not shown are dropped: nothing waits for them.
        std::lock_guard<std::mutex> hold(lock);
        for (const Job& job : jobs) {
            if (job.fence != nullptr) calls.destroy(display, job.fence);
            held[job.target] = false;
        }
        jobs.clear();
        failed = true;
    }
    changed.notify_all();
    presenter.release();
    if (context != EGL_NO_CONTEXT) {
        if (eglGetCurrentContext() == context) reading.release();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    eglReleaseThread();
    Open_gl_es_2_0_shm_presenter::close_connection(connection);
}

}  // namespace zlt::renderer
