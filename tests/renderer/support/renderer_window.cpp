/*
 * Opens an SDL window on X11, starts the renderer on its native handles and reads back what was
 * drawn. The constructor stops at the first step that fails and leaves ok() false, so callers
 * check that before they use anything else. There are two ways to look at a result: through
 * OpenGL, with rows counted from the bottom, or through the X server, with rows counted from the
 * top. Texture reads take the OpenGL way too, with the texture put in place of the window for the
 * time of the read.
 */
#include "renderer/support/renderer_window.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "graphics/bitmap.h"
#include "support/test_support.h"

namespace zlt::test {

Renderer_window::Renderer_window(int width, int height) {
    // EGL needs an X11 window: no fallback to a text-mode driver.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // Many test processes connect to the display at once; a refused
    // connection is tried again a few times.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        opened = SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(width, height, 0, 0) != nullptr;
        if (!opened) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            // Each attempt starts from a closed SDL, also when only the video mode failed.
            SDL_Quit();
            SDL_Delay(200);
        }
    }
    if (!opened) return;
    SDL_SysWMinfo info;
    // SDL_GetWMInfo checks this version, so it has to be filled in before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0) return;
    handle.display = info.info.x11.display;
    handle.window = info.info.x11.window;
    // Each test runs in a fresh directory: find the shaders in the source tree.
    renderer.get_renderer_resources().resource_reader.prefixes.push_back(source_dir() + "/resources/");
    // The resource prefix has to be in place by now, since the shaders are found through it.
    initialized = renderer.init(handle, width, height);
}

Renderer_window::~Renderer_window() {
    // The renderer goes first: SDL_Quit closes the display and window it draws on. This also runs
    // when the constructor gave up early.
    renderer.terminate();
    SDL_Quit();
}

std::vector<unsigned char> Renderer_window::read_pixels(int x, int y, int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    renderer.flush_drawing();
    // Rows are packed without padding, as the vector's size assumes. With an alignment of 8, a row
    // of 3 pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<int, 4> Renderer_window::pixel(int x, int y) {
    std::vector<unsigned char> p = read_pixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

void Renderer_window::raise() {
    Display* display = static_cast<Display*>(handle.display);
    // Other test windows share the screen; keep this one's content when covered.
    XSetWindowAttributes attributes;
    // The CWBackingStore mask makes Xlib read this field alone, so the rest of the struct may stay
    // unset.
    attributes.backing_store = Always;
    XChangeWindowAttributes(display, static_cast<Window>(handle.window), CWBackingStore, &attributes);
    XRaiseWindow(display, static_cast<Window>(handle.window));
    XSync(display, False);
}

std::array<int, 3> Renderer_window::window_pixel(int x, int y) {
    Display* display = static_cast<Display*>(handle.display);
    XSync(display, False);
    XImage* image = XGetImage(display, static_cast<Window>(handle.window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {-1, -1, -1};
    const unsigned long value = XGetPixel(image, 0, 0);
    // Each mask picks one channel and its trailing zeros give the shift: with a green mask of
    // 0xff00, 0x123456 gives 0x3400, and shifted by 8 that is 0x34.
    const std::array<int, 3> rgb = {static_cast<int>((value & image->red_mask) >> __builtin_ctzl(image->red_mask)),
                                    static_cast<int>((value & image->green_mask) >> __builtin_ctzl(image->green_mask)),
                                    static_cast<int>((value & image->blue_mask) >> __builtin_ctzl(image->blue_mask))};
    XDestroyImage(image);
    return rgb;
}

std::vector<unsigned char> Renderer_window::read_texture(uint32_t name, int width, int height) {
    // Drawing the renderer holds back belongs to the window, not to the texture.
    renderer.flush_drawing();
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<unsigned char> texels;
    // A texture that cannot be attached gives an empty vector, so callers check the size before
    // they index it.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) texels = read_pixels(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

renderer::Texture_open_gl_es_2_0_texture_standard* Renderer_window::make_texture(
    int width, int height, const std::vector<unsigned char>& texels) {
    auto* texture = static_cast<renderer::Texture_open_gl_es_2_0_texture_standard*>(renderer.get_texture_standard());
    texture->set_format(1);
    texture->set_width(static_cast<unsigned>(width));
    texture->set_height(static_cast<unsigned>(height));
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_EQ(texture->init(), 1);
    graphics::Bitmap bitmap;
    bitmap.allocate(1, width, height);
    // This replaces the allocated pixels, so texels must hold width * height * 4 bytes.
    bitmap.pixels = texels;
    EXPECT_EQ(texture->load_from_bitmap(bitmap, 0), 1);
    return texture;
}

}  // namespace zlt::test
