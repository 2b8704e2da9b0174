/*
 * Picks how frames reach the window from the driver's name, the presence of shared memory and the
 * wish for pacing; it makes no graphics call itself, so the caller must apply the swap interval.
 */
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_present_choice.h"

#include <algorithm>
#include <cctype>

namespace zlt::renderer {

bool Open_gl_es_2_0_present_choice::is_software_renderer(const std::string& gl_renderer) {
    std::string name = gl_renderer;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Zink over lavapipe names llvmpipe too.
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

Open_gl_es_2_0_present_choice Open_gl_es_2_0_present_choice::choose(const std::string& gl_renderer,
                                                                    bool shared_memory_available, bool paced) {
    Open_gl_es_2_0_present_choice choice;
    const bool software = is_software_renderer(gl_renderer);
    if (software && shared_memory_available) {
        choice.way = Way::shared_memory;
        return choice;
    }
    choice.swap_interval = paced ? 1 : 0;
    // A software rasteriser's swap does not wait, whatever interval it is given: "llvmpipe"
    // without shared memory and with paced set gets swap_interval 1 but waits_for_blank false, so
    // the main loop must still keep the pace.
    choice.waits_for_blank = !software && paced;
    return choice;
}

std::string Open_gl_es_2_0_present_choice::describe() const {
    if (way == Way::shared_memory) return "shared memory";
    return "eglSwapBuffers, swap interval " + std::to_string(swap_interval);
}

}  // namespace zlt::renderer
