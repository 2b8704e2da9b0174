// How frames reach the window, by the GL renderer's name: a GPU swaps (and
// waits for the blank when paced), a software rasteriser presents through
// shared memory where the X server has MIT-SHM.
#include <gtest/gtest.h>

#include <string>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_present_choice.h"

using zlt::renderer::Open_gl_es_2_0_present_choice;
using Way = Open_gl_es_2_0_present_choice::Way;

TEST(Present_choice, follows_the_renderer_the_server_and_the_pace) {
    struct Case {
        const char* renderer;
        bool shared_memory;
        bool paced;
        Way way;
        int interval;
        bool waits;
    };
    const Case cases[] = {
        // GPUs; an "LLVM" in a name is AMD's shader compiler, not llvmpipe.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true, true, Way::swap, 1, true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, true, Way::swap, 1, true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", true, true, Way::swap, 1, true},
        {"Mali-G52 (Panfrost)", false, true, Way::swap, 1, true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true, false, Way::swap, 0, false},
        // Software rasterisers.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, true, Way::shared_memory, 0, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, false, Way::shared_memory, 0, false},
        {"softpipe", true, true, Way::shared_memory, 0, false},
        {"Software Rasterizer", true, true, Way::shared_memory, 0, false},
        {"Mesa swrast", true, true, Way::shared_memory, 0, false},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true, true, Way::shared_memory, 0, false},
        // No MIT-SHM: the swap, which a software rasteriser never holds.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, true, Way::swap, 1, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, Way::swap, 0, false},
        // A context that names no renderer counts as a GPU.
        {"", true, true, Way::swap, 1, true},
    };
    for (const Case& c : cases) {
        const auto choice = Open_gl_es_2_0_present_choice::choose(c.renderer, c.shared_memory, c.paced);
        const std::string where = std::string(c.renderer) + (c.shared_memory ? ", MIT-SHM" : ", no MIT-SHM") +
                                  (c.paced ? ", paced" : ", unpaced");
        EXPECT_EQ(choice.way, c.way) << where;
        EXPECT_EQ(choice.swap_interval, c.interval) << where;
        EXPECT_EQ(choice.waits_for_blank, c.waits) << where;
    }
}
