// The framework probe: the real main window, renderer and text-input dialog,
// driven by the player's main loop. Its event handler prints one line per call (except the per-frame
// step, counted instead); commands arrive on standard input, one a line:
//   dialog <mode> <label>   ask for text input
//   info                    print the sizes of the window and the surface
//   mark <word>             print "mark <word>": events before it are handled
//   quit                    end the loop (so does the end of the input)
#include <EGL/egl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/event_handler_base.h"
#include "framework/main_window/main_window_sdl.h"
#include "game_escape/game_escape_backends.h"
#include "game_escape/game_escape_main_loop.h"
#include "system/allocation_monitor.h"
#include "system/logger.h"

using zlt::framework::Event_handler_base;
using zlt::framework::Event_keyboard;
using zlt::framework::Event_touch;
using zlt::framework::Main_window;

namespace {

// Flushes after each line: standard output into a pipe is buffered in blocks, and a reader waiting
// for an answer would otherwise not see it.
void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Two lowercase digits a byte, so typed text with spaces or newlines stays one word on one line:
// "abc" becomes 616263. The unsigned char keeps bytes above 127 from giving a negative index.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Refers back to the window that owns it, so it must not use the window once that is being
// destroyed. Touches are printed as they arrive and left unhandled.
class Recording_handler : public Event_handler_base {
public:
    explicit Recording_handler(Main_window& window) : window(window) {}

    void step() override {
        // The count goes up on every step, but the line is printed just for the first, when the
        // old value is 0. The info command reports the running count, from which a frame rate can
        // be worked out.
        if (steps++ == 0) say("first_step");
        window.renderer.clear();
        // An orange box in the middle of a window-sized frame of grey-green.
        window.renderer.draw_rect_color(zlt::graphics::Rect<float>(-200, -100, 400, 200), 0.0f,
                                        zlt::graphics::Color<unsigned char>(255, 128, 0, 255));
    }
    void restore() override { say("restore"); }
    void save() override { say("save"); }
    void window_resize(int width, int height) override {
        // Read from the renderer at the time of the call, so the line shows the viewport the
        // handler finds next to the size it is told.
        const auto& viewport = window.renderer.get_viewport();
        say("window_resize " + std::to_string(width) + " " + std::to_string(height) + " viewport " +
            std::to_string(viewport.x) + " " + std::to_string(viewport.y) + " " + std::to_string(viewport.width) +
            " " + std::to_string(viewport.height));
    }
    void touch_down(Event_touch& event) override { touch("touch_down", event); }
    void touch_move(Event_touch& event) override { touch("touch_move", event); }
    void touch_up(Event_touch& event) override { touch("touch_up", event); }
    void key_down(Event_keyboard& event) override { key("key_down", event); }
    void key_up(Event_keyboard& event) override { key("key_up", event); }

    long steps = 0;

private:
    void touch(const char* name, const Event_touch& event) {
        say(std::string(name) + " " + std::to_string(event.x) + " " + std::to_string(event.y) + " phase " +
            std::to_string(event.phase) + " unhandled " + std::to_string(event.unhandled) + " kind " +
            std::to_string(event.kind));
    }
    void key(const char* name, const Event_keyboard& event) {
        say(std::string(name) + " " + std::to_string(event.key) + " phase " + std::to_string(event.phase));
    }

    Main_window& window;
};

// Runs one line without its newline. A blank line is ignored and an unknown command is answered,
// so a mistyped one does not pass silently.
void run_command(Main_window& window, Recording_handler& handler, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") {
        // Just sets the flag: commands already read after this one still run before the loop can
        // end.
        window.quit_requested = 1;
    } else if (command == "dialog") {
        int mode = 0;
        words >> mode;
        std::string label;
        // Skips the blanks after the mode, then takes the rest of the line, so "dialog 0 Your
        // name" gives mode 0 and the label "Your name".
        std::getline(words >> std::ws, label);
        zlt::framework::Text_input_param param;
        param.label = label;
        param.text_color[0] = param.text_color[1] = param.text_color[2] = 255;
        // 40, 40, 120 is 0x282878, the pixel the display test expects in the label.
        param.background_color[0] = 40;
        param.background_color[1] = 40;
        param.background_color[2] = 120;
        param.ok_text = "OK";
        param.cancel_text = "Cancel";
        param.callback = [](int ok, std::string text) {
            say("text_input " + std::to_string(ok) + " " + hex(text));
        };
        if (!window.text_input.request_input(param, mode)) say("dialog_refused");
    } else if (command == "mark") {
        std::string word;
        words >> word;
        say("mark " + word);
    } else if (command == "info") {
        // The sizes stay 0 when no EGL display or surface is current on this thread. The surface,
        // SDL's video surface and the renderer's screen are reported separately, since a resize
        // may not reach them all at once.
        EGLint width = 0;
        EGLint height = 0;
        EGLDisplay display = eglGetCurrentDisplay();
        EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE) {
            eglQuerySurface(display, surface, EGL_WIDTH, &width);
            eglQuerySurface(display, surface, EGL_HEIGHT, &height);
        }
        const auto& screen = window.renderer.get_screen_size();
        // Readers pick words by position: counting from 0, the step count is word 11. New fields
        // belong at the end.
        say("info surface " + std::to_string(width) + " " + std::to_string(height) + " video " +
            std::to_string(window.video_surface != nullptr ? window.video_surface->w : 0) + " " +
            std::to_string(window.video_surface != nullptr ? window.video_surface->h : 0) + " screen " +
            std::to_string(screen.x) + " " + std::to_string(screen.y) + " steps " + std::to_string(handler.steps) +
            " active " + std::to_string(window.active) + " renderer " +
            std::to_string(window.renderer.is_initialized() ? 1 : 0));
    } else if (!command.empty()) {
        say("unknown " + command);
    }
}

// Commands that have arrived, without waiting; false at the end of the input.
bool read_commands(std::string& pending, Main_window& window, Recording_handler& handler) {
    pollfd wait{0, POLLIN, 0};
    // The zero timeout keeps the main loop from stalling here. A closed input also wakes poll, and
    // read then returns 0, which ends the commands.
    while (poll(&wait, 1, 0) > 0) {
        char buffer[1024];
        const ssize_t count = read(0, buffer, sizeof(buffer));
        if (count <= 0) return false;
        pending.append(buffer, static_cast<size_t>(count));
        size_t end;
        // Runs the complete lines and keeps the rest for a later read: "mark 1\nqu" runs "mark 1"
        // and leaves "qu" pending.
        while ((end = pending.find('\n')) != std::string::npos) {
            run_command(window, handler, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    return true;
}

}  // namespace

// Fontconfig keeps its configuration for the life of the process; under
// LeakSanitizer that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Returns 0 after a normal run and 1 when the window cannot be initialised. The inner block
// destroys the window before "end" is printed, so that line also tells that the teardown was got
// through.
int main() {
    using zlt::system::Log_type;
    using zlt::system::Logger;
    Logger::log(Log_type::Info, "system start");
    int status = 0;
    {
        // Declared before the window, so it is destroyed after it and is still there while the
        // window frees its memory.
        zlt::system::Allocation_monitor monitor;
        const std::unique_ptr<Main_window> owned = zlt::game_escape::Game_escape_backends::make_window();
        Main_window& window = *owned;
        window.renderer.get_renderer_resources().resource_reader.prefixes.push_back(ZLT_SOURCE_DIR "/resources/");
        // The window owns the handler; this pointer stays usable for the loop's callbacks as long
        // as no other handler is set.
        auto* handler = new Recording_handler(window);
        window.set_event_handler(handler);
        if (!window.init(800, 480)) {
            say("init_failed");
            status = 1;
        } else {
            SDL_SysWMinfo info;
            // SDL_GetWMInfo checks the version in the structure, so it has to be filled in first.
            SDL_VERSION(&info.version);
            SDL_GetWMInfo(&info);
            say("ready window " + std::to_string(info.info.x11.window) + " frame " +
                std::to_string(info.info.x11.wmwindow));
            window.active = 1;
            std::string pending;
            unsigned long shown_label = 0;
            zlt::game_escape::Game_escape_main_loop loop(window);
            // Paced as the player runs.
            loop.set_pace(zlt::game_escape::Game_escape_frame_pacer::Setting::from_environment());
            loop.on_text_input_restart = [] { say("dialog_restarted"); };
            loop.on_pass = [&] {
                if (!read_commands(pending, window, *handler)) window.quit_requested = 1;
                // The label's window is the last one made.
                const unsigned long label = window.text_input.label_panel.load();
                // Reports a dialog once, when its label window changes, not on every pass. The
                // return to 0 is remembered too, so a later dialog is reported even if it gets the
                // same window number.
                if (label != shown_label) {
                    shown_label = label;
                    if (label != 0)
                        say("dialog_shown label " + std::to_string(label) + " edit " +
                            std::to_string(window.text_input.edit_panel.load()) + " ok " +
                            std::to_string(window.text_input.ok_panel.load()) + " cancel " +
                            std::to_string(window.text_input.cancel_panel.load()) + " line " +
                            std::to_string(window.text_input.line_height.load()));
                }
            };
            loop.run();
        }
        // Reached after a failed init as well as after the loop.
        window.terminate();
    }
    say("end");
    return status;
}
