/*
 * Reads the frame GL has drawn into a shared memory image and asks the X server to copy it into a
 * window. init checks the window, learns which read formats GL offers and attaches a trial image;
 * present then remakes the image when the size changes, reads the pixels, and sends the put
 * without waiting. From then on put_pending says that the server may still be reading the segment,
 * so the next write to it, finish and drop_image synchronise first. release undoes init and also
 * serves as its cleanup. The expose counter is shared by all presenters.
 */
#include "renderer/open_gl_es_2_0/x11/open_gl_es_2_0_shm_presenter.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace zlt::renderer {

namespace {

// Attaching fails asynchronously (a server on another machine, a segment it
// may not read); the error is caught while the attach is synchronised.
std::atomic<bool> attach_failed{false};

// Replaces Xlib's default handler, which would end the process; a refused attach is only noted
// here.
int note_attach_error(Display*, XErrorEvent*) {
    attach_failed.store(true);
    return 0;
}

bool attach(Display* display, XShmSegmentInfo* segment) {
    attach_failed.store(false);
    // Errors of earlier requests must reach the previous handler, not be taken for a failed
    // attach.
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(note_attach_error);
    const Status status = XShmAttach(display, segment);
    // The status only tells that the request was made. This round trip brings the server's answer
    // in while our handler is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    return status != 0 && !attach_failed.load();
}

using Wire_to_event = Bool (*)(Display*, XEvent*, xEvent*);

std::atomic<uint32_t> expose_count{0};
// The conversion the counter hands every event on to: Xlib's own, unless
// another hook came first.
std::atomic<Wire_to_event> next_wire_to_event{nullptr};

// The fallback keeps events converted while no earlier hook has been stored.
Wire_to_event next_conversion() {
    const Wire_to_event next = next_wire_to_event.load();
    return next != nullptr ? next : _XWireToEvent;
}

// Runs as Xlib turns an Expose from the wire into an XEvent, before the program takes it from the
// queue. The result of the next conversion is passed on unchanged.
Bool count_expose(Display* display, XEvent* event, xEvent* wire) {
    expose_count.fetch_add(1, std::memory_order_relaxed);
    return next_conversion()(display, event, wire);
}

void hook_exposes(Display* display) {
    const Wire_to_event before = XESetWireToEvent(display, Expose, count_expose);
    // Hooking a display twice returns count_expose itself; storing that would make the counter
    // call itself without end.
    if (before != count_expose) next_wire_to_event.store(before);
}

void unhook_exposes(Display* display) {
    const Wire_to_event removed = XESetWireToEvent(display, Expose, next_conversion());
    // Someone hooked in after us and calls us in turn: leave them in place.
    if (removed != count_expose) XESetWireToEvent(display, Expose, removed);
}

// R, G, B, A as read into the B, G, R, X the image holds.
void swap_red_blue(unsigned char* pixels, size_t size) {
    // Four bytes a pixel, so size must be a multiple of 4: 10, 20, 30, 255 becomes 30, 20, 10,
    // 255.
    for (size_t i = 0; i < size; i += 4) std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace

// Counts on from the start of the process and wraps around, so compare two readings instead of
// testing for zero.
uint32_t Open_gl_es_2_0_shm_presenter::get_expose_count() { return expose_count.load(std::memory_order_relaxed); }

Open_gl_es_2_0_shm_presenter::~Open_gl_es_2_0_shm_presenter() { release(); }

bool Open_gl_es_2_0_shm_presenter::window_ignores_alpha(void* native_display, unsigned long native_window) {
    if (native_display == nullptr || native_window == 0) return false;
    XWindowAttributes attributes;
    // The depth is looked at only after a successful query, as attributes is uninitialised until
    // then.
    return XGetWindowAttributes(static_cast<Display*>(native_display), static_cast<Window>(native_window),
                                &attributes) != 0 &&
           attributes.depth == 24;
}

void* Open_gl_es_2_0_shm_presenter::open_connection(void* native_display) {
    if (native_display == nullptr) return nullptr;
    // The display string names the server the given connection was opened to. The caller owns the
    // new connection and ends it with close_connection.
    return XOpenDisplay(DisplayString(static_cast<Display*>(native_display)));
}

void Open_gl_es_2_0_shm_presenter::close_connection(void* connection) {
    if (connection != nullptr) XCloseDisplay(static_cast<Display*>(connection));
}

bool Open_gl_es_2_0_shm_presenter::init(void* native_display, unsigned long native_window, bool watch_exposes) {
    release();
    Display* x = static_cast<Display*>(native_display);
    if (x == nullptr || native_window == 0 || !XShmQueryExtension(x)) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, static_cast<Window>(native_window), &attributes) == 0) return false;
    // With these masks and the low byte first, the pixel 0x112233 lies in memory as 33 22 11 00.
    const Visual* v = attributes.visual;
    // The surface's bytes are B, G, R, X: the image takes them as they are.
    // (SDL picks a direct-colour visual where there is one, for its gamma ramps.)
    if (v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xff0000 || v->green_mask != 0xff00 ||
        v->blue_mask != 0xff || (attributes.depth != 24 && attributes.depth != 32) || ImageByteOrder(x) != LSBFirst)
        return false;
    // Needs a current GL context. A null string leaves both flags false, and present then reads
    // RGBA and turns the rows itself.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    read_bgra = extensions != nullptr && std::strstr(extensions, "GL_EXT_read_format_bgra") != nullptr;
    read_top_down = extensions != nullptr && std::strstr(extensions, "GL_ANGLE_pack_reverse_row_order") != nullptr;
    // Set before the first image is made: make_image reads display, visual and depth, and release
    // does nothing while display is null.
    display = x;
    window = native_window;
    depth = attributes.depth;
    visual = attributes.visual;
    gc = XCreateGC(x, static_cast<Window>(native_window), 0, nullptr);
    // A first image proves that the server can attach our segments.
    if (gc == nullptr || !make_image(1, 1)) {
        release();
        return false;
    }
    // Hooked last, when nothing can fail any more; the flag tells release to unhook.
    if (watch_exposes) {
        hook_exposes(x);
        exposes_hooked = true;
    }
    return true;
}

// Expects that no image is held, as it overwrites the members. They are set only once all has
// succeeded, so a failure leaves them as they were.
bool Open_gl_es_2_0_shm_presenter::make_image(int width, int height) {
    Display* x = static_cast<Display*>(display);
    XShmSegmentInfo* info = new XShmSegmentInfo();
    XImage* made = XShmCreateImage(x, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, nullptr,
                                   info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // present treats the image as rows of width * 4 bytes without padding, so any other layout is
    // refused.
    if (made == nullptr || made->bits_per_pixel != 32 || made->bytes_per_line != width * 4) {
        if (made != nullptr) XDestroyImage(made);
        delete info;
        return false;
    }
    info->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(made->bytes_per_line) * height, IPC_CREAT | 0600);
    // shmat reports failure as -1, not null; a failed shmget is folded into the same value.
    void* address = info->shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(info->shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        // A segment nobody has attached would otherwise outlive the process.
        if (info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
        XDestroyImage(made);
        delete info;
        return false;
    }
    info->shmaddr = made->data = static_cast<char*>(address);
    info->readOnly = False;
    const bool attached = attach(x, info);
    // Gone with the last detach, also if this process dies.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached) {
        // The memory belongs to the mapping that shmdt ends, so the image lets go of it before it
        // is destroyed.
        made->data = nullptr;
        XDestroyImage(made);
        shmdt(address);
        delete info;
        return false;
    }
    image = made;
    segment = info;
    image_width = width;
    image_height = height;
    return true;
}

void Open_gl_es_2_0_shm_presenter::drop_image() {
    if (image == nullptr) return;
    Display* x = static_cast<Display*>(display);
    XShmSegmentInfo* info = static_cast<XShmSegmentInfo*>(segment);
    XImage* made = static_cast<XImage*>(image);
    XShmDetach(x, info);
    // Once this returns the server has worked through the detach and every put before it, so the
    // memory can be unmapped and no put is pending.
    XSync(x, False);
    made->data = nullptr;
    XDestroyImage(made);
    shmdt(info->shmaddr);
    delete info;
    image = segment = nullptr;
    image_width = image_height = 0;
    put_pending = false;
}

// A size of zero or less fails but leaves the presenter ready. A failed image releases it, so
// later presents return false until init succeeds again.
bool Open_gl_es_2_0_shm_presenter::present(int width, int height) {
    if (display == nullptr || width <= 0 || height <= 0) return false;
    Display* x = static_cast<Display*>(display);
    if (width != image_width || height != image_height) {
        drop_image();
        if (!make_image(width, height)) {
            release();
            return false;
        }
    }
    XImage* shown = static_cast<XImage*>(image);
    const size_t row = static_cast<size_t>(width) * 4;
    // An alignment of 8 would pad a row of 3 pixels from 12 to 16 bytes; with 4, rows of four-byte
    // pixels are always tight. The caller's value is put back after the read.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const GLenum format = read_bgra ? GL_BGRA_EXT : GL_RGBA;
    if (read_top_down) {
        // GL rows run bottom up, X rows top down: the read turns them, so
        // the frame goes straight into the segment, once the server has
        // read the last one out of it.
        if (put_pending) XSync(x, False);
        // Switched off again right after the read, so that other reads keep GL's usual row order.
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
        glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, shown->data);
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_FALSE);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        if (!read_bgra) swap_red_blue(reinterpret_cast<unsigned char*>(shown->data), row * static_cast<size_t>(height));
    } else {
        // The segment stays untouched during this read, so the wait for the server can come after
        // it.
        rows.resize(row * static_cast<size_t>(height));
        glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, rows.data());
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        if (!read_bgra) swap_red_blue(rows.data(), rows.size());
        // The server may still be reading the last frame out of the segment.
        if (put_pending) XSync(x, False);
        // At a height of 480, image row 0 takes GL row 479 and image row 479 takes GL row 0.
        for (int y = 0; y < height; ++y)
            std::memcpy(shown->data + static_cast<size_t>(y) * row,
                        rows.data() + static_cast<size_t>(height - 1 - y) * row, row);
    }
    // The last argument asks for no completion event, so an XSync is how the end of the put is
    // learnt.
    XShmPutImage(x, static_cast<Window>(window), static_cast<GC>(gc), shown, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    XFlush(x);
    put_pending = true;
    return true;
}

void Open_gl_es_2_0_shm_presenter::finish() {
    if (display == nullptr || !put_pending) return;
    XSync(static_cast<Display*>(display), False);
    put_pending = false;
}

// May be called repeatedly. The connection must still be open, but is not closed here: it belongs
// to the caller.
void Open_gl_es_2_0_shm_presenter::release() {
    if (display == nullptr) return;
    if (exposes_hooked) unhook_exposes(static_cast<Display*>(display));
    exposes_hooked = false;
    drop_image();
    if (gc != nullptr) XFreeGC(static_cast<Display*>(display), static_cast<GC>(gc));
    gc = nullptr;
    display = nullptr;
    window = 0;
    visual = nullptr;
}

}  // namespace zlt::renderer
