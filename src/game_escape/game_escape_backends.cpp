/*
 * Builds the concrete window and HTTP service and returns each as a unique_ptr to its general
 * type, so the caller owns it.
 */
#include "game_escape/game_escape_backends.h"

#include "framework/main_window/main_window_sdl.h"
#include "network/http_boost_asio.h"
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"

namespace zlt::game_escape {

// Both backends are set before the window is made, because its constructor takes them as one set.
std::unique_ptr<framework::Main_window> Game_escape_backends::make_window() {
    framework::Main_window::Backends backends;
    backends.renderer = std::make_unique<renderer::Renderer_open_gl_es_2_0>();
    backends.text_input = std::make_unique<framework::Text_input_sdl_windows>();
    return std::make_unique<framework::Main_window>(std::move(backends));
}

std::unique_ptr<network::HTTP_service> Game_escape_backends::make_http_service() {
    return std::make_unique<network::HTTP_boost_asio>();
}

}  // namespace zlt::game_escape
