#pragma once
#include <string>

namespace zlt::renderer {

// How finished frames reach the window, chosen once per context.
// A GPU presents with eglSwapBuffers, whose swap interval 1 waits for the
// display's blank: reading its frames back would stall it and lose the
// blank. A software rasteriser's swap sends each frame through the X socket
// as image data and never waits; there a shared-memory image is far cheaper
// where the server has MIT-SHM, and the main loop keeps the pace.
struct Open_gl_es_2_0_present_choice {
    enum class Way { swap, shared_memory };

    Way way = Way::swap;
    // For eglSwapInterval; 0 where frames must not wait.
    int swap_interval = 0;
    // The present itself waits for the blank (the driver may still refuse
    // or ignore the interval).
    bool waits_for_blank = false;

    // Mesa's software rasterisers by their GL_RENDERER string.
    static bool is_software_renderer(const std::string& gl_renderer);
    // paced: frames should wait for the display's blank where the present can.
    static Open_gl_es_2_0_present_choice choose(const std::string& gl_renderer, bool shared_memory_available,
                                                bool paced);
    // "shared memory" or "eglSwapBuffers, swap interval N", for the log.
    std::string describe() const;
};

}  // namespace zlt::renderer
