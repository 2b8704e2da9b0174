/*
 * Owns the EGL display, surface and context of a window and draws and shows its frames. A frame
 * goes out by a buffer swap, through the shared-memory presenter, or from a present thread. With
 * the presenter ready, clears and sprite batches can be held in frame_record until the present, so
 * that an unchanged frame is dropped undrawn. Direct drawing first passes before_unrecorded, which
 * issues the held items to keep the order, and the issuing flag marks that replay so that nested
 * calls do not start it again. Texture names may be queued under a lock and are deleted later with
 * the context current.
 */
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"

// Keeps Xlib's macros (None, Bool, Status...) out of this file; the
// native handles are passed as plain pointers and integers.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstring>
#include <mutex>
#include <string>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::renderer {

namespace {

const char* const path = "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0";

void check(const char* operation, int line) { Open_gl_es_2_0_utility::check_error(operation, path, line); }

void error(const char* text, int line) {
    system::Logger::log(system::Log_type::Error, system::Logger_utility::debug_message(text, path, line));
}

// Mesa names the driver of its software rasterisers (llvmpipe, softpipe)
// "swrast" or "kms_swrast"; a display that cannot tell counts as a GPU.
bool is_software_display(EGLDisplay display) {
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The extension is tested before the lookup because eglGetProcAddress may return a pointer
    // even for a function the display does not support.
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_query_driver") == nullptr) return false;
    using Driver_name = const char* (*)(EGLDisplay);
    const auto driver_name = reinterpret_cast<Driver_name>(eglGetProcAddress("eglGetDisplayDriverName"));
    const char* name = driver_name != nullptr ? driver_name(display) : nullptr;
    // A substring search, so it finds "kms_swrast" as well.
    return name != nullptr && std::strstr(name, "swrast") != nullptr;
}

// Textures are padded to powers of two: the largest one the device takes.
uint32_t padded_texture_side() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    check("glGetIntegerv", __LINE__);
    // Doubles from 1 while the result still fits: a limit of 5000 gives 4096, and 16384 gives
    // 16384. Comparing with half the limit keeps the shift from overflowing. A failed query leaves
    // side at 0, and the result is then 0.
    uint32_t padded = side > 0 ? 1 : 0;
    while (padded != 0 && padded <= static_cast<uint32_t>(side) / 2) padded <<= 1;
    return padded;
}

}  // namespace

Renderer_open_gl_es_2_0::Renderer_open_gl_es_2_0() {}

Renderer_open_gl_es_2_0::~Renderer_open_gl_es_2_0() {
    // The programs, pending names and the textures the record holds belong
    // to the context: release them while it is still current, then tear EGL down.
    frame_record.reset();
    const bool current = is_context_current();
    // Passing null issues nothing, so this is fine even when the context is no longer current.
    set_shader(nullptr);
    if (current) {
        stop_present_thread();
        delete_pending_textures();
        if (shader_color_texture_alpha_func.program.program != 0) glDeleteProgram(shader_color_texture_alpha_func.program.program);
        if (shader_color_texture.program.program != 0) glDeleteProgram(shader_color_texture.program.program);
        if (shader_color.program.program != 0) glDeleteProgram(shader_color.program.program);
        if (shader_color_texture_alpha_func.white_program.program != 0)
            glDeleteProgram(shader_color_texture_alpha_func.white_program.program);
        if (shader_color_texture.white_program.program != 0) glDeleteProgram(shader_color_texture.white_program.program);
    }
    // The shader members are destroyed after this body; from here they hold no names of a context
    // that is about to go.
    shader_color_texture_alpha_func.white_program.program = 0;
    shader_color_texture.white_program.program = 0;
    shader_color_texture_alpha_func.program.program = 0;
    shader_color_texture.program.program = 0;
    shader_color.program.program = 0;
    release_egl();
    initialized = 0;
}

// Builds display, config, surface and context in that order, then the state that needs a current
// context. The size arguments are not used: the size is asked of the surface. A failing step goes
// through terminate, which releases what was made so far, and returns false; initialized becomes 1
// only near the end.
bool Renderer_open_gl_es_2_0::init(const Native_handle& window, int32_t width, int32_t height) {
    (void)width;
    (void)height;
    if (initialized != 0) terminate();
    display = nullptr;
    {
        // Names of an earlier context mean nothing in the new one.
        std::lock_guard<system::Mutex> hold(pending_lock);
        pending_texture_names.clear();
    }
    EGLDisplay egl_display = EGL_NO_DISPLAY;
    // The window's own display is tried first; the default display serves when none is given or
    // EGL does not know it.
    if (window.display != nullptr) egl_display = eglGetDisplay(static_cast<EGLNativeDisplayType>(window.display));
    if (egl_display == EGL_NO_DISPLAY) egl_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    const auto fail = [this](const char* text, int line) {
        error(text, line);
        terminate();
        return false;
    };
    if (egl_display == EGL_NO_DISPLAY) return fail("eglGetDisplay fail. ", __LINE__);
    // Stored before eglInitialize, so that a failure from here on makes release_egl terminate this
    // display.
    display = egl_display;
    if (eglInitialize(egl_display, nullptr, nullptr) != EGL_TRUE) return fail("eglInitialize fail. ", __LINE__);
    // A software rasteriser's frames are read back at every present: with an
    // alpha channel its buffer has the layout of the read, which is then a
    // plain copy, not a conversion of every pixel. Nothing blends with the
    // destination's alpha, and a 24-bit window shows none: the same picture.
    const bool alpha = is_software_display(egl_display) &&
                       Open_gl_es_2_0_shm_presenter::window_ignores_alpha(window.display, window.window);
    // The sizes are minimums. An alpha size of 0 does not forbid alpha bits, but eglChooseConfig
    // then prefers configs with the fewest of them.
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_BLUE_SIZE, 8, EGL_GREEN_SIZE, 8,
                                        EGL_RED_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_ALPHA_SIZE, alpha ? 8 : 0, EGL_NONE};
    EGLConfig chosen = nullptr;
    EGLint config_count = 0;
    if (eglChooseConfig(egl_display, config_attributes, &chosen, 1, &config_count) != EGL_TRUE || config_count < 1)
        return fail("eglChooseConfig fail. ", __LINE__);
    config = chosen;
    // Kept with config for start_present_thread, which may run long after init.
    native_window = window;
    surface = eglCreateWindowSurface(egl_display, chosen, static_cast<EGLNativeWindowType>(window.window), nullptr);
    if (surface == EGL_NO_SURFACE) {
        surface = nullptr;
        return fail("eglCreateWindowSurface fail. ", __LINE__);
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // Without this attribute EGL would create a version 1 context, which has no shaders.
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(egl_display, chosen, EGL_NO_CONTEXT, context_attributes);
    // eglGetError tells of the latest EGL call in this thread, so no other EGL call may come
    // between it and eglCreateContext.
    if (eglGetError() != EGL_SUCCESS || context == EGL_NO_CONTEXT) {
        if (context == EGL_NO_CONTEXT) context = nullptr;
        return fail("eglCreateContext fail. ", __LINE__);
    }
    eglMakeCurrent(egl_display, surface, surface, context);
    if (eglGetError() != EGL_SUCCESS) return fail("eglMakeCurrent fail. ", __LINE__);
    // Rises once for each init that got its context current; an init that failed earlier leaves it
    // alone.
    context_generation.fetch_add(1);

    EGLint surface_width = 0, surface_height = 0;
    eglQuerySurface(egl_display, surface, EGL_WIDTH, &surface_width);
    eglQuerySurface(egl_display, surface, EGL_HEIGHT, &surface_height);
    set_screen_size(Screen_size(static_cast<uint32_t>(surface_width), static_cast<uint32_t>(surface_height)));
    // Counts the surface's size as already presented, so the first frame can be read back through
    // the presenter without a swap before it.
    presented_size = screen_size;
    system::Logger::log(system::Log_type::Info, "size setted screen size w = " + std::to_string(screen_size.x) +
                                                    ", h = " + std::to_string(screen_size.y));
    // The decoders refuse what this device cannot hold, before they decode it.
    set_texture_side(padded_texture_side());
    // Needs the current context, and comes before the first drawing, which uses these programs.
    init_default_shader();
    glEnable(GL_CULL_FACE);
    check("glEnable", __LINE__);
    glEnable(GL_DEPTH_TEST);
    check("glEnable", __LINE__);
    set_render_way_type(Renderer_way_type::opaque);
    glViewport(0, 0, surface_width, surface_height);
    check("glViewport", __LINE__);
    const GLubyte* name = glGetString(GL_RENDERER);
    gl_renderer = name != nullptr ? reinterpret_cast<const char*>(name) : "";
    // The shared-memory present reads every frame back: only for software.
    const bool shared = window.display != nullptr &&
                        Open_gl_es_2_0_present_choice::is_software_renderer(gl_renderer) &&
                        presenter.init(window.display, window.window);
    // The conditions for shared are tested left to right, so on a GPU, or without a window
    // display, presenter.init is not called, and the swap way is chosen.
    present_choice = Open_gl_es_2_0_present_choice::choose(gl_renderer, shared, paced);
    apply_swap_interval();
    system::Logger::log(system::Log_type::Info, "present: " + present_choice.describe() + " (" + gl_renderer + ")");
    frame_record.reset();
    outside_program = false;
    // Expose events counted before now are no reason to show a frame again.
    exposes_seen = Open_gl_es_2_0_shm_presenter::get_expose_count();
    initialized = 1;
    // initialized must be 1 by now, or start_present_thread would return at once.
    if (present_overlap) start_present_thread();
    return true;
}

// Does nothing unless frames go through the shared-memory presenter and the context is current in
// the calling thread. When the thread cannot start, present goes on showing frames itself, so the
// caller need not handle the failure.
void Renderer_open_gl_es_2_0::start_present_thread() {
    if (present_thread.is_started() || initialized == 0 || !presenter.is_ready() || !is_context_current()) return;
    Open_gl_es_2_0_present_thread::Setup setup;
    setup.egl_display = display;
    setup.egl_config = config;
    setup.egl_context = context;
    setup.x_display = native_window.display;
    setup.window = native_window.window;
    setup.width = static_cast<int>(screen_size.x);
    setup.height = static_cast<int>(screen_size.y);
    if (!present_thread.start(setup)) return;
    // The frame the window shows was drawn into the surface.
    frame_record.invalidate();
    system::Logger::log(system::Log_type::Info, "present: frames shown from a thread of their own");
}

// Brings presenting back to the calling thread. Invalidating the record makes the next frame count
// as changed, so it is shown even if it equals the last one.
void Renderer_open_gl_es_2_0::stop_present_thread() {
    if (!present_thread.is_started()) return;
    present_thread.stop();
    frame_record.invalidate();
    // The surface's buffers may lag a resize made meanwhile: its first
    // frame is swapped, which sizes them.
    presented_size = Screen_size(0, 0);
}

// Call it before issuing drawing, so that the drawing lands in the thread's current target. The
// flag is handed on inverted. Without the thread no framebuffer is bound here, and drawing goes
// where it went before.
void Renderer_open_gl_es_2_0::bind_target(bool begins_with_clear) {
    if (present_thread.is_started()) present_thread.bind_target(!begins_with_clear);
}

// Before init this just stores the wish, and init starts the thread at its end. Later it takes
// effect at once.
void Renderer_open_gl_es_2_0::set_present_overlap(bool on) {
    present_overlap = on;
    if (initialized == 0) return;
    if (on)
        start_present_thread();
    else
        stop_present_thread();
}

// With the thread running the wait goes through it, otherwise through the presenter. When frames
// are swapped there is neither, and the call does nothing.
void Renderer_open_gl_es_2_0::finish_present() {
    if (present_thread.is_started())
        present_thread.finish();
    else if (presenter.is_ready())
        presenter.finish();
}

void Renderer_open_gl_es_2_0::apply_swap_interval() {
    // The answer is kept because present_waits_for_blank needs it: a refused interval means that
    // presents do not wait, whatever was chosen.
    swap_interval_taken = eglSwapInterval(display, present_choice.swap_interval) == EGL_TRUE;
    if (!swap_interval_taken && present_choice.waits_for_blank)
        system::Logger::log(system::Log_type::Info, "eglSwapInterval 1 refused: the frames do not wait for the display");
}

void Renderer_open_gl_es_2_0::set_paced(bool on) {
    paced = on;
    if (initialized == 0 || display == nullptr) return;
    frame_record.invalidate();
    const Open_gl_es_2_0_present_choice before = present_choice;
    // Passing is_ready keeps the way that init found: a ready presenter stays in use, and pacing
    // changes just the swap interval.
    present_choice = Open_gl_es_2_0_present_choice::choose(gl_renderer, presenter.is_ready(), paced);
    // waits_for_blank depends on the same paced flag as the interval, so an equal interval means
    // the whole choice is unchanged and nothing needs applying.
    if (present_choice.swap_interval == before.swap_interval) return;
    apply_swap_interval();
    system::Logger::log(system::Log_type::Info, "present: " + present_choice.describe() + " (" + gl_renderer + ")");
}

void Renderer_open_gl_es_2_0::check_error(const char* operation, const char* file, int line) {
    Open_gl_es_2_0_utility::check_error(operation, file, line);
}

// True when the renderer is running, the choice expects the wait and EGL accepted the interval. A
// caller that gets false has to pace the frames itself.
bool Renderer_open_gl_es_2_0::present_waits_for_blank() const {
    return initialized != 0 && present_choice.waits_for_blank && swap_interval_taken;
}

// Each program is built before its shader's post_create_shader runs. A text that does not compile
// or link is logged by create_shader_from_resource_path, which returns nothing, so init does not
// stop for it.
void Renderer_open_gl_es_2_0::init_default_shader() {
    const system::Resource_reader& reader = renderer_resources.resource_reader;
    shader_color.program.create_shader_from_resource_path(reader, "shaders/color_2d_vs.txt", "shaders/color_2d_ps.txt");
    shader_color.post_create_shader();
    shader_color_texture.program.create_shader_from_resource_path(reader, "shaders/color_texture_vs.txt",
                                                                  "shaders/color_texture_ps.txt");
    shader_color_texture.post_create_shader();
    shader_color_texture_alpha_func.program.create_shader_from_resource_path(
        reader, "shaders/color_texture_alpha_func_vs.txt", "shaders/color_texture_alpha_func_ps.txt");
    shader_color_texture_alpha_func.post_create_shader();
    shader_color_texture.create_white_program(reader, "shaders/texture_vs.txt", "shaders/texture_ps.txt");
    shader_color_texture_alpha_func.create_white_program(reader, "shaders/texture_vs.txt",
                                                         "shaders/texture_alpha_func_ps.txt");
}

// Copes with a half-built state, as null members are skipped, and with a second call, as the
// display is null by then. terminate and the destructor can therefore both call it.
void Renderer_open_gl_es_2_0::release_egl() {
    // The thread's context goes before the display it belongs to.
    present_thread.stop();
    presenter.release();
    if (display != nullptr) {
        // A context that is still current would not be destroyed at once, only marked for it, so
        // it is let go first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != nullptr) eglDestroyContext(display, context);
        if (surface != nullptr) eglDestroySurface(display, surface);
        eglTerminate(display);
    }
    display = surface = context = nullptr;
}

// Serves both as the normal end and as the clean-up of a failed init. The shader program names are
// not deleted one by one: they go with the context.
void Renderer_open_gl_es_2_0::terminate() {
    if (is_context_current()) stop_present_thread();
    // The record lets go of its textures before the pending names are deleted, so that a name
    // queued by that is still covered by the pass below.
    frame_record.reset();
    outside_program = false;
    if (is_context_current()) delete_pending_textures();
    release_egl();
    set_shader(nullptr);
    initialized = 0;
}

void Renderer_open_gl_es_2_0::on_resize() {}

// Deletes the queued textures, then either records the clear with its colour and viewport or
// issues it at once.
void Renderer_open_gl_es_2_0::clear() {
    delete_pending_textures();
    if (records()) {
        // Batches before a clear belong to a frame that was never presented
        // (a reader of the back buffer steps so): it goes to the device, so
        // that the record does not grow.
        if (frame_record.has_batches()) before_unrecorded();
        frame_record.add_clear(clear_color, viewport);
        return;
    }
    // The argument tells bind_target that the frame starts with a clear, for the case that the
    // record holds no items to ask.
    before_unrecorded(true);
    issue_clear(clear_color);
}

void Renderer_open_gl_es_2_0::issue_clear(const graphics::Color<float>& color) {
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Without the presenter the base class presents directly. Otherwise a frame has one of these ends:
// dropped as unchanged, dropped because the present thread has no free target, handed to that
// thread, or issued and presented here. set_shader(nullptr) also runs when a frame is dropped, so
// that no shader stays set for the next one.
void Renderer_open_gl_es_2_0::present() {
    if (!presenter.is_ready()) {
        Renderer_base::present();
        ++presented_count;
        return;
    }
    const uint32_t exposes = Open_gl_es_2_0_shm_presenter::get_expose_count();
    if (exposes != exposes_seen) {
        exposes_seen = exposes;
        // After an expose the window may have lost its picture, so even an unchanged frame has to
        // be shown again.
        frame_record.invalidate();
    }
    const Renderer_frame_record::Clock::time_point now = Renderer_frame_record::Clock::now();
    if (frame_record.is_unchanged(now)) {
        frame_record.dropped();
        set_shader(nullptr);
        return;
    }
    if (present_thread.is_started()) {
        // Nothing of it drawn yet, and a clear first: the frame may go
        // unshown, and the next one is compared with what the window shows.
        if (frames_droppable && frame_record.begins_with_clear() && !frame_record.has_issued() &&
            !present_thread.is_target_free()) {
            frame_record.dropped();
            set_shader(nullptr);
            ++dropped_count;
            return;
        }
        // The target is bound before the held items are issued, and both happen before hand_over,
        // which passes on the finished frame.
        bind_target(frame_record.begins_with_clear());
        issue_pending();
        set_shader(nullptr);
        if (!present_thread.hand_over()) {
            // The thread could not: this frame is shown here, and so are the
            // next ones, through the window's own framebuffer again.
            presenter.present(static_cast<int>(screen_size.x), static_cast<int>(screen_size.y));
            stop_present_thread();
            system::Logger::log(system::Log_type::Warn, "present: the present thread failed; frames are shown at the present");
        }
        // Told after the frame went out, with the time taken at the start of this call, so that
        // the next frame is compared with this one.
        frame_record.shown(now);
        ++presented_count;
        return;
    }
    // The first frame at a new size is swapped before the buffers take the
    // size up (see on_present): the next one is shown as well.
    const bool new_size = screen_size.x != presented_size.x || screen_size.y != presented_size.y;
    issue_pending();
    Renderer_base::present();
    frame_record.shown(now);
    // new_size had to be worked out before the present, because on_present sets presented_size to
    // the current size.
    if (new_size) frame_record.invalidate();
    ++presented_count;
}

// For code about to read the framebuffer: puts the held clears and batches on the device without
// ending the frame. During a replay it returns at once, as the items are already on their way.
void Renderer_open_gl_es_2_0::flush_drawing() {
    // Nothing held: whatever framebuffer is bound stays so for the reader.
    if (issuing || !frame_record.has_pending()) return;
    bind_target(frame_record.begins_with_clear());
    issue_pending();
}

void Renderer_open_gl_es_2_0::on_texture_change() {
    // Held batches refer to the texture without having been drawn. Issuing them now draws them
    // with the pixels it has at this call, and not with the ones about to come.
    if (frame_record.has_batches()) before_unrecorded();
    frame_record.note_texture_upload();
}

void Renderer_open_gl_es_2_0::issue_pending() {
    if (!frame_record.has_items()) return;
    // While this is set, set_shader and set_render_way_type skip before_unrecorded. Without it the
    // first batch replayed would call back into this method.
    issuing = true;
    frame_record.issue_pending([this](Renderer_frame_record::Item& item) {
        apply_viewport(item.viewport);
        if (item.clear)
            issue_clear(item.clear_color);
        else
            issue_sprite_batch(item.batch);
    });
    // The items brought their own viewports; the one the caller set last is put back for the
    // drawing that follows.
    apply_viewport(viewport);
    issuing = false;
}

// Must run before anything is drawn or changed on the device outside the record. It issues the
// held items first, so the order of drawing stays as called. When the presenter is not ready
// nothing is held and it returns.
void Renderer_open_gl_es_2_0::before_unrecorded(bool clears) {
    if (issuing || !presenter.is_ready()) return;
    bind_target(frame_record.has_items() ? frame_record.begins_with_clear() : clears);
    issue_pending();
    // The record cannot compare drawing it has not seen, so the frame has to count as changed.
    frame_record.mark_changed();
}

// While recording, the batch is stored with the current viewport and true is returned before
// anything is drawn. Otherwise it is drawn now, after the items held before it.
bool Renderer_open_gl_es_2_0::draw_sprite_batch(const Sprite_batch& batch) {
    if (records()) {
        frame_record.add_batch(batch, viewport);
        return true;
    }
    before_unrecorded();
    const bool was_issuing = issuing;
    issuing = true;
    const bool drawn = issue_sprite_batch(batch);
    // Puts back the earlier value instead of false, so that a call made during a replay does not
    // end the replay's mark.
    issuing = was_issuing;
    return drawn;
}

// A shader set from outside announces drawing that the record will not see, so the held items go
// out first. outside_program then stays true until null is set, which present does for each frame
// it handles when the presenter is ready. Shaders set during a replay leave the flag alone.
void Renderer_open_gl_es_2_0::set_shader(Shader_base* shader) {
    if (!issuing) {
        if (shader != nullptr) before_unrecorded();
        outside_program = shader != nullptr;
    }
    Renderer_base::set_shader(shader);
}

// A running thread has to take the new size too. If it cannot, it is stopped and frames are
// presented from here again. The record is invalidated because a frame at the old size says
// nothing about the new one.
void Renderer_open_gl_es_2_0::set_screen_size(const Screen_size& size) {
    if (present_thread.is_started() && is_context_current() &&
        !present_thread.resize(static_cast<int>(size.x), static_cast<int>(size.y)))
        stop_present_thread();
    Renderer_base::set_screen_size(size);
    frame_record.invalidate();
}

void Renderer_open_gl_es_2_0::on_present() {
    // The surface's buffers take up a new window size only after a swap:
    // the first frame of a new screen size is swapped, the next ones are
    // read back at that size.
    const Screen_size size = screen_size;
    // Compared before presented_size is overwritten on the next line. After a change from 800 x
    // 600 to 1024 x 768 the first frame is swapped and the second finds equal sizes.
    const bool same = size.x == presented_size.x && size.y == presented_size.y;
    presented_size = size;
    if (same && presenter.is_ready() && is_context_current() &&
        presenter.present(static_cast<int>(size.x), static_cast<int>(size.y)))
        return;
    // Also reached when the presenter is not ready or its present fails, so the frame is still
    // shown.
    eglSwapBuffers(display, surface);
}

void Renderer_open_gl_es_2_0::set_render_way_type(Renderer_way_type::Enum way) {
    // The "sub" way of a batch held back takes the state the one before it left.
    if (!issuing) before_unrecorded();
    render_way = way;
    switch (way) {
        case Renderer_way_type::opaque:
            glDisable(GL_BLEND);
            break;
        case Renderer_way_type::translucent:
            glEnable(GL_BLEND);
            // The source counts by its alpha and the destination by the rest: alpha 0.25 gives a
            // quarter of the new colour and three quarters of the old.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
            break;
        case Renderer_way_type::add:
            glEnable(GL_BLEND);
            // The destination is kept in full and the source is added by its alpha, so the result
            // can only get brighter, up to the limit of the buffer.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glBlendEquation(GL_FUNC_ADD);
            break;
        default:
            // "sub" keeps the state the previous way left.
            return;
    }
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so of two rectangles at the same z the one drawn later lands on top.
    glDepthFunc(GL_LEQUAL);
}

Renderer_way_type::Enum Renderer_open_gl_es_2_0::get_render_way_type() { return render_way; }

// Held items are not issued first, as each carries the viewport it was recorded with. The two
// checks log errors left by earlier calls apart from those raised here.
void Renderer_open_gl_es_2_0::set_viewport(const graphics::Rect<uint32_t>& rect) {
    check("??? set_viewport_nv start", __LINE__);
    viewport = rect;
    issue_viewport(rect);
    check("??? set_viewport_nv end", __LINE__);
}

void Renderer_open_gl_es_2_0::apply_viewport(const graphics::Rect<uint32_t>& rect) {
    // Compares with what the device was last given, not with the viewport member, since a replay
    // moves the device through the items' viewports.
    const graphics::Rect<uint32_t>& a = applied_viewport;
    if (a.x != rect.x || a.y != rect.y || a.width != rect.width || a.height != rect.height) issue_viewport(rect);
}

void Renderer_open_gl_es_2_0::issue_viewport(const graphics::Rect<uint32_t>& rect) {
    glViewport(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.width),
               static_cast<GLsizei>(rect.height));
    // The scissor box follows the viewport because glClear ignores the viewport: with the scissor
    // test enabled, a clear stays inside the same rectangle.
    glScissor(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.width),
              static_cast<GLsizei>(rect.height));
    applied_viewport = rect;
}

const graphics::Rect<uint32_t>& Renderer_open_gl_es_2_0::get_viewport() { return viewport; }

// Nothing here keeps the new texture, so it belongs to the caller. It holds a pointer to this
// renderer.
Texture_standard* Renderer_open_gl_es_2_0::get_texture_standard() {
    return new Texture_open_gl_es_2_0_texture_standard(this);
}

// The getters hand out addresses of members, so the pointers are good only as long as the renderer
// lives and must not be deleted.
Shader_color_2d* Renderer_open_gl_es_2_0::get_shader_color() { return &shader_color; }
Shader_color_texture* Renderer_open_gl_es_2_0::get_shader_color_texture() { return &shader_color_texture; }
Shader_color_texture_alpha_func* Renderer_open_gl_es_2_0::get_shader_color_texture_alpha_func() {
    return &shader_color_texture_alpha_func;
}

namespace {

// Pixels with the origin at the screen's centre, y up.
math::Matrix4x4 screen_projection(const Renderer_base::Screen_size& size) {
    math::Matrix4x4 projection;
    // On an 800 x 600 screen x = 400 becomes 1 and y = -300 becomes -1. A size of 0 gives a scale
    // of 0 instead of a division by zero.
    projection.m[0] = size.x != 0 ? 2.0f / static_cast<float>(size.x) : 0.0f;
    projection.m[5] = size.y != 0 ? 2.0f / static_cast<float>(size.y) : 0.0f;
    return projection;
}

template <class Vertex>
void fill_corners(Vertex* v, const graphics::Rect<float>& r, float z, graphics::Color<unsigned char> c) {
    // Two triangles in which the fourth corner repeats the third and the fifth the second, the
    // pattern is_quad_list looks for. With x = 10 and width = 20 the xs are 10, 30, 10, 10, 30,
    // 30. Changing the order here would lose the indexed draw.
    const float xs[6] = {r.x, r.x + r.width, r.x, r.x, r.x + r.width, r.x + r.width};
    const float ys[6] = {r.y, r.y, r.y + r.height, r.y + r.height, r.y, r.y + r.height};
    for (int i = 0; i < 6; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = z;
        v[i].r = c.r;
        v[i].g = c.g;
        v[i].b = c.b;
        v[i].a = c.a;
    }
}

void fill_uv(graphics::Vertex_position_color_texture* v, const graphics::Rect<float>& uv) {
    // Same corner order as fill_corners, so each texture coordinate meets its own corner and
    // repeated corners stay equal in every field.
    const float us[6] = {uv.x, uv.x + uv.width, uv.x, uv.x, uv.x + uv.width, uv.x + uv.width};
    const float vs[6] = {uv.y, uv.y, uv.y + uv.height, uv.y + uv.height, uv.y, uv.y + uv.height};
    for (int i = 0; i < 6; ++i) {
        v[i].u = us[i];
        v[i].v = vs[i];
    }
}

}  // namespace

void Renderer_open_gl_es_2_0::draw_rect_color(graphics::Rect<float> rect, float z,
                                              graphics::Color<unsigned char> color) {
    // Comes before the other steps: it issues the held batches, so the rectangle is drawn after
    // them, and makes this shader the current one for the calls below.
    set_shader(&shader_color);
    shader_color.set_transform(screen_projection(screen_size), math::Matrix4x4());
    graphics::Vertex_position_color vertices[6];
    fill_corners(vertices, rect, z, color);
    shader_color.render_vertices(Renderer_primitive_type::triangles, vertices, 6);
}

void Renderer_open_gl_es_2_0::draw_rect_color_texture(Texture_base* texture, const graphics::Rect<float>& rect,
                                                      float z, const graphics::Rect<float>& uv,
                                                      graphics::Color<unsigned char> color) {
    draw_rect_color_texture_nv(texture, rect, z, uv, color);
}

void Renderer_open_gl_es_2_0::draw_rect_color_texture_alpha_func(Texture_base* texture,
                                                                 const graphics::Rect<float>& rect, float z,
                                                                 const graphics::Rect<float>& uv,
                                                                 graphics::Color<unsigned char> color,
                                                                 float alpha_ref) {
    draw_rect_color_texture_alpha_func_nv(texture, rect, z, uv, color, alpha_ref);
}

void Renderer_open_gl_es_2_0::draw_rect_color_texture_nv(Texture_base* texture, const graphics::Rect<float>& rect,
                                                         float z, const graphics::Rect<float>& uv,
                                                         graphics::Color<unsigned char> color) {
    set_shader(&shader_color_texture);
    shader_color_texture.set_transform(screen_projection(screen_size), math::Matrix4x4());
    shader_color_texture.set_texture(texture);
    graphics::Vertex_position_color_texture vertices[6];
    fill_corners(vertices, rect, z, color);
    // fill_corners leaves u and v unset, so both fills are needed before the vertices are used.
    fill_uv(vertices, uv);
    shader_color_texture.render_vertices(Renderer_primitive_type::triangles, vertices, 6);
}

void Renderer_open_gl_es_2_0::draw_rect_color_texture_alpha_func_nv(Texture_base* texture,
                                                                    const graphics::Rect<float>& rect, float z,
                                                                    const graphics::Rect<float>& uv,
                                                                    graphics::Color<unsigned char> color,
                                                                    float alpha_ref) {
    Shader_open_gl_es_2_0_color_texture_alpha_func& shader = shader_color_texture_alpha_func;
    set_shader(&shader);
    shader.set_transform(screen_projection(screen_size), math::Matrix4x4());
    shader.set_alpha_ref(alpha_ref);
    shader.set_texture(texture);
    graphics::Vertex_position_color_texture vertices[6];
    fill_corners(vertices, rect, z, color);
    fill_uv(vertices, uv);
    shader.render_vertices(Renderer_primitive_type::triangles, vertices, 6);
}

bool Renderer_open_gl_es_2_0::is_context_current() const {
    // The null test matters: with no context current eglGetCurrentContext returns EGL_NO_CONTEXT,
    // which would equal a null member and pass for a match.
    return context != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context);
}

// Makes no graphics call, so it needs no current context and the lock lets other threads use it. 0
// names no texture and is not queued.
void Renderer_open_gl_es_2_0::delete_texture_later(uint32_t name) {
    if (name == 0) return;
    std::lock_guard<system::Mutex> hold(pending_lock);
    pending_texture_names.push_back(name);
}

void Renderer_open_gl_es_2_0::delete_pending_textures() {
    // Without the context the names stay queued for a later call; the next init throws away what
    // is left.
    if (!is_context_current()) return;
    std::vector<uint32_t> names;
    {
        std::lock_guard<system::Mutex> hold(pending_lock);
        // The list is taken over under the lock and deleted outside it, so a thread queuing a name
        // does not wait for the driver.
        names.swap(pending_texture_names);
    }
    if (names.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    check("glDeleteTextures", __LINE__);
}

}  // namespace zlt::renderer
