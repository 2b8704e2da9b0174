#pragma once
#include <memory>

#include "network/http_service.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::game_escape {

// The backends the player runs on, picked here and nowhere else: SDL 1.2 on
// X11 for the window, OpenGL ES 2.0 on EGL for its renderer, the X11 dialog
// for text input, Boost.Asio for HTTP.
class Game_escape_backends {
public:
    // The window with its renderer and dialog, not yet inited.
    static std::unique_ptr<framework::Main_window> make_window();
    // One HTTP service, not yet inited: the root scene's maker for every
    // "http" object.
    static std::unique_ptr<network::HTTP_service> make_http_service();
};

}  // namespace zlt::game_escape
