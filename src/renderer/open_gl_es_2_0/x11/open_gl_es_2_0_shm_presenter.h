#pragma once
#include <cstdint>
#include <vector>

namespace zlt::renderer {

// Shows the current EGL surface's frame in its X window through a shared
// memory image. Mesa's EGL software path sends every frame through the X
// socket as image data, which costs more than drawing a light frame; the
// server copies a shared image at memory speed. Needs a local server with
// MIT-SHM and a 24 or 32 bit true- or direct-colour window of the BGRX byte order;
// elsewhere init fails and the caller swaps buffers as usual.
class Open_gl_es_2_0_shm_presenter {
public:
    Open_gl_es_2_0_shm_presenter() = default;
    Open_gl_es_2_0_shm_presenter(const Open_gl_es_2_0_shm_presenter&) = delete;
    Open_gl_es_2_0_shm_presenter& operator=(const Open_gl_es_2_0_shm_presenter&) = delete;
    ~Open_gl_es_2_0_shm_presenter();

    // True for a window of 24 bits a pixel, which shows no alpha channel
    // (false without a display or window).
    static bool window_ignores_alpha(void* display, unsigned long window);
    // A connection of its own to the server of `display` (an X11 Display*),
    // for a thread that puts frames; null when the server refuses it.
    static void* open_connection(void* display);
    static void close_connection(void* connection);
    // The X11 Display* and Window; true when frames can go this way.
    // `watch_exposes`: the window's events arrive on this display, and its
    // Expose events are counted (see get_expose_count).
    bool init(void* display, unsigned long window, bool watch_exposes = true);
    // Reads the bound surface's colour buffer (width x height from its
    // bottom-left corner) into the window; false when it could not.
    bool present(int width, int height);
    // Waits until the server has put the last frame presented into the
    // window: a present only sends it, and another client's read may come
    // first. The next present waits for that anyway before it reuses the
    // image.
    void finish();
    void release();
    bool is_ready() const { return display != nullptr; }
    // Expose events read on any display a presenter is ready on: counted as
    // they arrive, before SDL (which repaints the window with its own blank
    // image and posts nothing) handles them.
    static uint32_t get_expose_count();

private:
    bool make_image(int width, int height);
    void drop_image();

    void* display = nullptr;
    unsigned long window = 0;
    void* gc = nullptr;
    void* image = nullptr;  // XImage*
    void* segment = nullptr;  // XShmSegmentInfo*
    int image_width = 0, image_height = 0;
    int depth = 0;
    void* visual = nullptr;
    bool put_pending = false;
    bool read_bgra = false;
    // The read can turn the rows (GL_ANGLE_pack_reverse_row_order).
    bool read_top_down = false;
    bool exposes_hooked = false;
    std::vector<unsigned char> rows;
};

}  // namespace zlt::renderer
