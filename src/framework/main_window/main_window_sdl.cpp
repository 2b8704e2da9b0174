/*
 * Runs the player's SDL 1.2 window on X11 and links it to the renderer, the text input and the
 * event handler. init brings these up in order: the SDL video subsystem, the video mode, the
 * native X handle, then the renderer and the text input, which both need that handle. After that
 * process_events drains SDL's queue, and handle_event turns each event into a handler call, a
 * renderer call or a flag. The failures inside init, once past its guard, and the one in
 * reactivate go through terminate. The flags and the video surface are plain members without
 * locks, so one thread has to use them.
 */
#include "framework/main_window/main_window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <string>

#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::framework {

namespace {

const char* const source = "framework/main_window/main_window_sdl";
const char* const caption = "Code on Zolta";

void log_error(const std::string& text, int line) {
    system::Logger::log(system::Log_type::Error, system::Logger_utility::debug_message(text.c_str(), source, line));
}

// SDL reads the version out of the structure before it fills in the rest, so the version has to be
// set first. The subsystem check makes info.info.x11 the valid member of the union; without it the
// callers could read another driver's data as X handles.
bool get_wm_info(SDL_SysWMinfo& info) {
    info = SDL_SysWMinfo();
    info.version.major = 1;
    info.version.minor = 2;
    info.version.patch = 15;
    return SDL_GetWMInfo(&info) >= 1 && info.subsystem == SDL_SYSWM_X11;
}

// The window system's error names no display: which one it tried, and
// whether anything answers there, tell a user what to mend.
std::string display_tried() {
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, so the message does not show a bare "DISPLAY=".
    if (name == nullptr || name[0] == 0) return "DISPLAY is not set: there is no X display to open";
    const std::string shown = std::string("DISPLAY=") + name;
    // A second, short-lived connection made only to word the message: it tells a display that does
    // not answer from one that does, where the cause lies elsewhere.
    Display* probe = XOpenDisplay(name);
    if (probe == nullptr) return "the X display " + shown + " cannot be opened";
    XCloseDisplay(probe);
    return "on the X display " + shown;
}

}  // namespace

// Both pointers are dereferenced here without a check, so the caller has to fill in both backends.
Main_window::Main_window(Backends b) : backends(std::move(b)), renderer(*backends.renderer), text_input(*backends.text_input) {}

Main_window::~Main_window() {
    // The handler goes in the body, while the renderer and the text input still exist for its
    // destructor to use.
    delete event_handler;
    event_handler = nullptr;
    // The text input, then the renderer, go with the members.
}

void Main_window::set_event_handler(Event_handler_base* handler) {
    // Setting the same handler again must do nothing: the delete below would free it and leave
    // event_handler pointing at freed memory. Null is accepted and just removes the old handler.
    if (handler == event_handler) return;
    delete event_handler;
    event_handler = handler;
    if (handler) handler->set_main_window(this);
}

bool Main_window::get_native_handle(renderer::Renderer_base::Native_handle& handle) {
    SDL_SysWMinfo info;
    if (!get_wm_info(info)) return false;
    handle.display = info.info.x11.display;
    handle.window = info.info.x11.window;
    return true;
}

// Computes the rate from mode timings. The loop remembers the first usable CRTC as a fallback and
// stops at the one that contains the window's centre. For example, a dot clock of 148500000 with
// 2200 x 1125 total pixels gives 60.
double Main_window::get_refresh_rate() {
    renderer::Renderer_base::Native_handle handle;
    if (!get_native_handle(handle)) return 0;
    Display* x = static_cast<Display*>(handle.display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // XRRGetScreenResourcesCurrent came with RandR 1.3, hence 103: version 1.2 gives 102 and the
    // answer is 0, "not known".
    if (!XRRQueryExtension(x, &event_base, &error_base) || !XRRQueryVersion(x, &major, &minor) ||
        major * 100 + minor < 103)
        return 0;
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    // If the window's attributes cannot be read the centre stays at -1, -1. No CRTC placed at 0 or
    // beyond contains that point, so the result falls back to the first rate.
    int centre_x = -1, centre_y = -1;
    Window child = 0;
    if (XGetWindowAttributes(x, static_cast<Window>(handle.window), &attributes) != 0)
        XTranslateCoordinates(x, static_cast<Window>(handle.window), root, attributes.width / 2,
                              attributes.height / 2, &centre_x, &centre_y, &child);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, root);
    if (resources == nullptr) return 0;
    double first = 0, under_window = 0;
    for (int i = 0; i < resources->ncrtc && under_window == 0; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(x, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        // A CRTC with mode 0 is switched off, so its mode is not looked up and it cannot become
        // the fallback.
        for (int m = 0; crtc->mode != 0 && m < resources->nmode; ++m) {
            const XRRModeInfo& mode = resources->modes[m];
            if (mode.id != crtc->mode) continue;
            // As xrandr computes it.
            double lines = mode.vTotal;
            // Double scan sends each line twice and interlace sends half of them per field, so the
            // result counts fields. With 1125 lines interlaced, lines is 562.5, and a dot clock of
            // 74250000 over 2200 gives 60.
            if ((mode.modeFlags & RR_DoubleScan) != 0) lines *= 2;
            if ((mode.modeFlags & RR_Interlace) != 0) lines /= 2;
            // Modes without timings have zero totals; they give 0 here instead of a division by
            // zero, and the next line then skips the CRTC.
            const double rate = mode.hTotal != 0 && lines != 0 ? mode.dotClock / (mode.hTotal * lines) : 0;
            if (rate <= 0) break;
            if (first == 0) first = rate;
            // The right and bottom edges are exclusive: a CRTC at x 0 with width 1920 covers 0 to
            // 1919, and 1920 belongs to a neighbour on its right.
            if (centre_x >= crtc->x && centre_y >= crtc->y && centre_x < crtc->x + static_cast<int>(crtc->width) &&
                centre_y < crtc->y + static_cast<int>(crtc->height))
                under_window = rate;
            break;
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return under_window != 0 ? under_window : first;
}

bool Main_window::init_sdl_video() {
    // SDL's input method gives its key events a Unicode text the player
    // never reads; opening it parses the locale's whole compose table, some
    // 10 ms of every start. Kept from SDL alone: the text-input dialog opens
    // an input method of its own, with the table. No other thread runs yet.
    const char* const name = "XCOMPOSEFILE";
    const char* before = std::getenv(name);
    // Copied because setenv may invalidate the text getenv returned. Afterwards the pointer serves
    // only as a null test, which tells a variable that was unset from one that was set but empty.
    const std::string saved = before != nullptr ? before : "";
    setenv(name, "/dev/null", 1);
    const bool started = SDL_Init(SDL_INIT_VIDEO) >= 0;
    if (before != nullptr)
        setenv(name, saved.c_str(), 1);
    else
        unsetenv(name);
    return started;
}

bool Main_window::init(int32_t width, int32_t height) {
    // Only a complete init sets the flag, so a failed one may be tried again. terminate does not
    // clear it, so init is also refused after a terminate. This refusal leaves the running window
    // alone.
    if (initialized != 0) {
        log_error("already inited. ", __LINE__);
        return false;
    }
    // The text-input thread has an X connection of its own.
    XInitThreads();
    // No audio: the player has no sound, and SDL_Init fails where no sound
    // device can be opened. No timer subsystem: nothing sets SDL timers
    // (the tick count and SDL_Delay work without it), and on X11 it is a
    // thread that wakes every millisecond for the whole run.
    if (!init_sdl_video()) {
        log_error(std::string("SDL_Init fail. ") + SDL_GetError() + " (" + display_tried() + ")", __LINE__);
        terminate();
        return false;
    }
    SDL_WM_SetCaption(caption, nullptr);
    // Has to come before the first SDL_SetVideoMode: until then vfmt describes the best format of
    // the display, and that depth is what the window asks for.
    const SDL_VideoInfo* video_info = SDL_GetVideoInfo();
    if (video_info == nullptr) {
        log_error(std::string("SDL_GetVideoInfo fail. ") + SDL_GetError(), __LINE__);
        terminate();
        return false;
    }
    video_surface = SDL_SetVideoMode(width, height, video_info->vfmt->BitsPerPixel, SDL_RESIZABLE);
    if (video_surface == nullptr) {
        log_error(std::string("SDL_SetVideoMode fail. ") + SDL_GetError(), __LINE__);
        terminate();
        return false;
    }
    SDL_EnableUNICODE(1);
    // Key presses, quit and expose are not listed because SDL enables them by default. Listed
    // types without a case in handle_event, such as the joystick ones, are polled and then dropped
    // there.
    const Uint8 events[] = {SDL_SYSWMEVENT,      SDL_ACTIVEEVENT,   SDL_MOUSEMOTION,   SDL_USEREVENT,
                            SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_KEYUP,         SDL_JOYBUTTONDOWN,
                            SDL_JOYBUTTONUP,     SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION,
                            SDL_VIDEORESIZE};
    for (Uint8 type : events) SDL_EventState(type, SDL_ENABLE);
    renderer::Renderer_base::Native_handle handle;
    if (!get_native_handle(handle)) {
        log_error(std::string("SDL_GetWMInfo fail. ") + SDL_GetError() + ". ", __LINE__);
        terminate();
        return false;
    }
    renderer.init(handle, width, height);
    // The display's name goes along so that the text-input thread can open its own connection to
    // the same server. That name is a plain string the thread reads, so it is set before
    // process.init starts the thread.
    text_input.set_parent(handle.window, DisplayString(static_cast<Display*>(handle.display)));
    // X has no window classes to register, and child windows always clip.
    text_input.process.init(16);
    initialized = 1;
    quit_requested = 0;
    return true;
}

// init's failure paths come here before renderer.init has run, so the renderer's terminate has to
// accept that. SDL, the video surface and the initialized flag stay as they are.
void Main_window::terminate() {
    renderer.terminate();
    text_input.clear_parent();
    active = 0;
    button_down = 0;
}

bool Main_window::reset_video_mode(int32_t width, int32_t height) {
    // With no surface yet, 0 bits asks SDL for the display's current depth. The surface belongs to
    // SDL, so the old one is replaced and not freed.
    const int bits = video_surface != nullptr ? video_surface->format->BitsPerPixel : 0;
    SDL_Surface* surface = SDL_SetVideoMode(width, height, bits, SDL_RESIZABLE);
    if (surface == nullptr) {
        log_error(std::string("SDL_SetVideoMode fail. ") + SDL_GetError(), __LINE__);
        return false;
    }
    video_surface = surface;
    return true;
}

bool Main_window::resize(int32_t width, int32_t height) {
    if (!reset_video_mode(width, height)) return false;
    // Negative sizes become 0 before the cast; -5 as unsigned would otherwise be 4294967291. The
    // handler below gets the values unclamped.
    renderer.set_screen_size(renderer::Renderer_base::Screen_size(static_cast<uint32_t>(width > 0 ? width : 0),
                                                                  static_cast<uint32_t>(height > 0 ? height : 0)));
    if (event_handler != nullptr) event_handler->window_resize(width, height);
    return true;
}

// The order matters: the old context is released before the window is asked for again, and the
// handler restores only after renderer.init, when there is a context to restore into.
bool Main_window::reactivate() {
    renderer.terminate();
    renderer::Renderer_base::Native_handle handle;
    if (!get_native_handle(handle)) {
        log_error(std::string("SDL_GetWMInfo fail. ") + SDL_GetError() + ". ", __LINE__);
        terminate();
        return false;
    }
    const int width = video_surface != nullptr ? video_surface->w : 0;
    const int height = video_surface != nullptr ? video_surface->h : 0;
    renderer.init(handle, width, height);
    if (event_handler != nullptr) event_handler->restore();
    return true;
}

namespace {

Event_touch touch_at(int phase, int x, int y) {
    Event_touch touch;
    touch.phase = phase;
    touch.x = x;
    touch.y = y;
    return touch;
}

}  // namespace

void Main_window::choose_x11_driver() { setenv("SDL_VIDEODRIVER", "x11", 0); }

void Main_window::process_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(event);
}

void Main_window::handle_event(const SDL_Event& event) {
    Event_handler_base* handler = event_handler;
    switch (event.type) {
        case SDL_QUIT:
            quit_requested = 1;
            break;
        case SDL_VIDEORESIZE:
            if (handler != nullptr) resize(event.resize.w, event.resize.h);
            break;
        case SDL_VIDEOEXPOSE:
            renderer.invalidate_window();
            break;
        case SDL_ACTIVEEVENT:
            // SDL_APPACTIVE is about the window being iconified or shown again. Changes of mouse
            // or keyboard focus arrive as the same event type with other state bits and must not
            // rebuild the context.
            if (handler != nullptr && (event.active.state & SDL_APPACTIVE) != 0 && event.active.gain != 0)
                reactivate();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // Kept up to date even without a handler, so that one set later finds the right state.
            button_down = down ? 1 : 0;
            if (handler == nullptr) break;
            Event_touch touch = touch_at(down ? Event_touch::Phase::Down : Event_touch::Phase::Up, event.button.x,
                                         event.button.y);
            if (down)
                handler->touch_down(touch);
            else
                handler->touch_up(touch);
            break;
        }
        case SDL_MOUSEMOTION:
            // Both tests are needed: SDL's mask names the first button, while button_down is also
            // cleared by terminate, which ends a drag until the next press.
            if ((event.motion.state & SDL_BUTTON(1)) != 0 && button_down != 0 && handler != nullptr) {
                Event_touch touch = touch_at(Event_touch::Phase::Move, event.motion.x, event.motion.y);
                handler->touch_move(touch);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (handler != nullptr) {
                Event_keyboard key;
                key.key = Event_keyboard::key_code(event.key.keysym.sym);
                if (event.type == SDL_KEYDOWN) {
                    key.phase = Event_keyboard::Phase::Down;
                    handler->key_down(key);
                } else {
                    key.phase = Event_keyboard::Phase::Up;
                    handler->key_up(key);
                }
            }
            break;
        default:
            break;
    }
}

void Main_window::set_caption() { SDL_WM_SetCaption(caption, nullptr); }

uint32_t Main_window::get_ticks() { return SDL_GetTicks(); }

// The copy matters: SDL returns a pointer to a buffer that a later error overwrites.
std::string Main_window::get_error() { return SDL_GetError(); }

// The text is passed as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void Main_window::set_error(const char* text) { SDL_SetError("%s", text); }

}  // namespace zlt::framework
