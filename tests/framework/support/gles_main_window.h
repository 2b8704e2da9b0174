#pragma once
#include <memory>

#include "framework/main_window/main_window_sdl.h"
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"

namespace zlt::test {

// A main window on the backends the player picks (the GLES renderer and the
// X11 dialog), for the tests below the player.
inline framework::Main_window::Backends gles_backends() {
    framework::Main_window::Backends backends;
    backends.renderer = std::make_unique<renderer::Renderer_open_gl_es_2_0>();
    backends.text_input = std::make_unique<framework::Text_input_sdl_windows>();
    return backends;
}

inline std::unique_ptr<framework::Main_window> make_gles_main_window() {
    return std::make_unique<framework::Main_window>(gles_backends());
}

// The window's renderer as the GLES renderer it is.
inline renderer::Renderer_open_gl_es_2_0& gles_renderer(framework::Main_window& window) {
    return static_cast<renderer::Renderer_open_gl_es_2_0&>(window.renderer);
}

}  // namespace zlt::test
