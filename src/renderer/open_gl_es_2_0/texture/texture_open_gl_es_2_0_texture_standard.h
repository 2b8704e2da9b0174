#pragma once
#include <cstdint>

#include "renderer/texture_standard.h"

namespace zlt::renderer {

class Renderer_open_gl_es_2_0;

// An OpenGL ES 2.0 texture. Its graphics name may only be touched on the
// thread where the renderer's context is current; a texture dropped
// elsewhere (the script worker replaces pool entries) hands its name to
// the renderer, which deletes it on the main thread.
class Texture_open_gl_es_2_0_texture_standard : public Texture_standard {
public:
    explicit Texture_open_gl_es_2_0_texture_standard(Renderer_open_gl_es_2_0* renderer);
    ~Texture_open_gl_es_2_0_texture_standard() override;

    // Deletes the graphics texture; the valid area becomes the whole storage.
    void clear() override;
    // (Re)makes transparent black storage of width by height; format 1 only.
    int init() override;
    // Texels of the last valid area that the bitmap does not cover become
    // transparent white, so filtering at the content's edge sees no stale texels.
    int load_from_bitmap(graphics::Bitmap& bitmap, int y) override;

    uint32_t get_graphics_name() const { return graphics_name; }
    struct Area {
        int32_t x, y, width, height;
    };
    const Area& get_valid_area() const { return valid_area; }

private:
    void release_name();

    Renderer_open_gl_es_2_0* gl_renderer;
    uint32_t graphics_name = 0;
    // The renderer's context generation when the name was made.
    uint32_t name_generation = 0;
    Area valid_area = {0, 0, 0, 0};
};

}  // namespace zlt::renderer
