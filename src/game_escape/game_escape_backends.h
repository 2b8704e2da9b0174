#pragma once
#include <memory>

namespace zlt::framework {
class Main_window;
}

namespace zlt::game_escape {

// The backends the player runs on, picked here and nowhere else: SDL 1.2 on
// X11 for the window, OpenGL ES 2.0 on EGL for its renderer, the X11 dialog
// for text input. (HTTP runs over Boost.Asio inside the runtime's "http"
// object.)
class Game_escape_backends {
public:
    // The window with its renderer and dialog, not yet inited.
    static std::unique_ptr<framework::Main_window> make_window();
};

}  // namespace zlt::game_escape
