#pragma once
// The main window of the game runtime's display tests, drawing with the
// shaders of the source tree.
#include <SDL.h>

#include <memory>

#include "framework/main_window/main_window_sdl.h"
#include "framework/support/gles_main_window.h"
#include "support/test_support.h"

namespace zlt::test {

// Null when the display refuses every try: many test processes connect to
// it in turn, so a refused connection is tried again a few times.
inline std::unique_ptr<framework::Main_window> open_display_main_window(int width, int height) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto window = make_gles_main_window();
        window->renderer.get_renderer_resources().resource_reader.prefixes.push_back(source_dir() + "/resources/");
        if (window->init(width, height)) return window;
        window.reset();
        SDL_Quit();
        SDL_Delay(200);
    }
    return nullptr;
}

}  // namespace zlt::test
