#pragma once
// An SDL window with an initialised renderer on it, for the tests that draw.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"

namespace zlt::test {

class Renderer_window {
public:
    // Opens the window and initialises the renderer with the project's shaders.
    Renderer_window(int width = 800, int height = 480);
    ~Renderer_window();

    bool ok() const { return initialized; }
    // RGBA of the back buffer, rows bottom up, as glReadPixels gives them.
    std::vector<unsigned char> read_pixels(int x, int y, int width, int height);
    std::array<int, 4> pixel(int x, int y);
    // Puts the window above the other test windows on the screen.
    void raise();
    // What the X server shows in the window at (x, y), y from the top.
    std::array<int, 3> window_pixel(int x, int y);
    // The texels of a texture through a framebuffer, rows bottom up.
    std::vector<unsigned char> read_texture(uint32_t name, int width, int height);
    // A new RGBA texture of the given texels (rows bottom up); the caller owns it.
    renderer::Texture_open_gl_es_2_0_texture_standard* make_texture(int width, int height,
                                                                    const std::vector<unsigned char>& texels);

    renderer::Renderer_open_gl_es_2_0 renderer;
    renderer::Renderer_open_gl_es_2_0::Native_handle handle;

private:
    bool initialized = false;
};

// A read-back pixel's red, green and blue within `tolerance` of the given ones.
template <size_t N>
void expect_rgb(const std::array<int, N>& p, int r, int g, int b, int tolerance = 1,
                const std::string& where = std::string()) {
    const std::string seen = where + (where.empty() ? "" : ": ") + std::to_string(p[0]) + "," +
                             std::to_string(p[1]) + "," + std::to_string(p[2]);
    EXPECT_LE(std::abs(p[0] - r), tolerance) << seen;
    EXPECT_LE(std::abs(p[1] - g), tolerance) << seen;
    EXPECT_LE(std::abs(p[2] - b), tolerance) << seen;
}

}  // namespace zlt::test
