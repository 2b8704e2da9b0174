#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "framework/event_handler_base.h"
#include "framework/main_window/main_window_rotation.h"
#include "framework/main_window/text_input_sdl_windows.h"
#include "renderer/renderer_base.h"

struct SDL_Surface;
union SDL_Event;

namespace zlt::framework {

// The player's one window: SDL 1.2's video window with a renderer on it and
// the text-input dialog over it, both given by whoever builds the window (the
// player picks them, see Game_escape_backends). Owns the event handler
// that drives the game. The main loop has the window process its events,
// reads and writes the flags below and presents the frames; everything runs
// on the main thread.
class Main_window {
public:
    // What the window draws with and the dialog it shows.
    struct Backends {
        std::unique_ptr<renderer::Renderer_base> renderer;
        std::unique_ptr<Text_input_sdl_windows> text_input;
    };

    explicit Main_window(Backends backends);
    ~Main_window();
    Main_window(const Main_window&) = delete;
    Main_window& operator=(const Main_window&) = delete;

    // Takes ownership; a handler set before is deleted.
    void set_event_handler(Event_handler_base* handler);
    // Opens the window and starts the renderer and the text-input thread.
    // Only once; false (logged) on failure, after terminate.
    bool init(int32_t width, int32_t height);
    // Releases the rendering context and closes the text input's window.
    void terminate();
    // X11: SDL's drawing window does not follow a resize of its frame, so a
    // resize sets the video mode again at the new size (the window stays).
    bool reset_video_mode(int32_t width, int32_t height);
    // The one way the window changes size, for a resize the user made and
    // for a fit the player asks for (SDL posts no resize event for a size it
    // set itself): the video mode, the renderer's screen size (viewport and
    // scissor), then the handler's window_resize. False (logged) when the
    // video mode cannot be set; nothing else changes then.
    bool resize(int32_t width, int32_t height);
    // After the window was activated again: EGL is rebuilt on the window
    // SDL reports now and the handler restores. When SDL cannot name the
    // window, logs, terminates and returns false.
    bool reactivate();
    // The native window as the renderer takes it; false (SDL's error left
    // for the caller) when SDL cannot tell.
    bool get_native_handle(renderer::Renderer_base::Native_handle& handle);
    // Frames a second of the display the window's centre is on (else of the
    // first lit one) from XRandR's current mode; 0 when the server does not
    // tell (Xvfb's modes have no timings).
    double get_refresh_rate();

    // Every pending event of the window system, in order: a close sets
    // quit_requested, a resize and an activation change the window, mouse
    // buttons and keys go to the handler as touches and keys (motion only
    // while the first button is down).
    void process_events();
    // Sets the window's caption again (a new video mode may drop it).
    void set_caption();
    // The window system draws on X11 unless the environment names another
    // driver; without a display it would pick a terminal driver and the
    // window could never open. Before init.
    static void choose_x11_driver();
    // Milliseconds of the window system's tick counter. Any thread.
    static uint32_t get_ticks();
    // The window system's last error text, and one of the caller's own in its place.
    static std::string get_error();
    static void set_error(const char* text);

private:
    // Before the references below, which they back.
    Backends backends;

public:
    Event_handler_base* event_handler = nullptr;
    SDL_Surface* video_surface = nullptr;
    renderer::Renderer_base& renderer;
    Text_input_sdl_windows& text_input;
    Main_window_rotation rotation;
    int32_t initialized = 0;
    // The main loop steps and presents only while this and the renderer are up.
    int32_t active = 0;
    int32_t quit_requested = 0;
    // A mouse button is down: motion becomes touch_move only then.
    int32_t button_down = 0;

private:
    // SDL_Init of the video subsystem alone; false when it fails.
    static bool init_sdl_video();
    void handle_event(const SDL_Event& event);
};

}  // namespace zlt::framework
