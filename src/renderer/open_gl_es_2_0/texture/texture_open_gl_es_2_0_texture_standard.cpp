/*
 * Owns one OpenGL ES 2.0 texture object through its life: creation, bitmap uploads and release.
 * init() makes the name and the storage, and load_from_bitmap() then copies pixels into it, so a
 * successful init() has to come first. The name, the context generation it was made in and the
 * valid area are shared by these methods; the last tells each upload which older texels it must
 * wipe. Changes first let the renderer issue the drawing it holds back.
 */
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"

namespace zlt::renderer {

namespace {

const char* const path = "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard";

void check(const char* operation, int line) { Open_gl_es_2_0_utility::check_error(operation, path, line); }

// Transparent white over columns x0..x1, rows y0..y1 (ends excluded).
void fill_clear(int x0, int x1, int y0, int y1) {
    // Must precede the casts: a negative extent turned into size_t would ask for an enormous
    // buffer.
    if (x1 <= x0 || y1 <= y0) return;
    const size_t count = static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0);
    // Linear filtering blends colour and alpha separately, so halfway between opaque white and
    // such a texel the colour stays 255 and only alpha halves; black would darken the edge.
    std::vector<unsigned char> texels(count * 4);
    for (size_t i = 0; i < count; ++i) {
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 255;
        texels[4 * i + 3] = 0;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

// Drawing the renderer holds back is issued with the texels it was asked for.
void before_change(Renderer_open_gl_es_2_0* renderer) {
    if (renderer != nullptr && renderer->is_context_current()) renderer->on_texture_change();
}

}  // namespace

Texture_open_gl_es_2_0_texture_standard::Texture_open_gl_es_2_0_texture_standard(Renderer_open_gl_es_2_0* renderer)
    : Texture_standard(renderer, renderer != nullptr ? &renderer->get_renderer_resources() : nullptr),
      gl_renderer(renderer) {}

Texture_open_gl_es_2_0_texture_standard::~Texture_open_gl_es_2_0_texture_standard() {
    leave_registry();
    release_name();
}

void Texture_open_gl_es_2_0_texture_standard::release_name() {
    if (graphics_name == 0) return;
    // After a re-activation the name belonged to the context that is gone;
    // in the new one it may already name another texture.
    if (gl_renderer != nullptr && name_generation != gl_renderer->get_context_generation()) {
        graphics_name = 0;
        return;
    }
    // Without a renderer there is no generation or context to compare, so the name is deleted
    // directly.
    if (gl_renderer != nullptr && !gl_renderer->is_context_current()) {
        gl_renderer->delete_texture_later(graphics_name);
    } else {
        const GLuint name = graphics_name;
        glDeleteTextures(1, &name);
        check("glDeleteTextures", __LINE__);
    }
    // Zero marks the name as gone, which makes a second release, such as clear() followed by the
    // destructor, do nothing.
    graphics_name = 0;
}

void Texture_open_gl_es_2_0_texture_standard::clear() {
    before_change(gl_renderer);
    release_name();
    valid_area = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

int Texture_open_gl_es_2_0_texture_standard::init() {
    before_change(gl_renderer);
    release_name();
    GLuint name = 0;
    glGenTextures(1, &name);
    check("glGenTextures", __LINE__);
    graphics_name = name;
    // Recorded with the name so that release_name() can tell when its context has been replaced.
    if (gl_renderer != nullptr) name_generation = gl_renderer->get_context_generation();
    glActiveTexture(GL_TEXTURE0);
    check("glActiveTexture", __LINE__);
    glBindTexture(GL_TEXTURE_2D, name);
    check("glBindTexture", __LINE__);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    check("glTexParameteri", __LINE__);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    check("glTexParameteri", __LINE__);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
    check("glTexParameterf", __LINE__);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
    check("glTexParameterf", __LINE__);
    if (format == 1) {
        size_t bytes = 0;
        std::vector<unsigned char> zeros;
        if (graphics::Bitmap::byte_count(width, height, 4, bytes)) zeros.assign(bytes, 0);
        // Counting the whole storage as valid makes the first upload turn everything around its
        // bitmap from transparent black to transparent white.
        valid_area = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, zeros.empty() ? nullptr : zeros.data());
        check("glTexImage2D", __LINE__);
        glBindTexture(GL_TEXTURE_2D, 0);
        return 1;
    }
    // For other formats the name just made is deleted again by clear(), leaving graphics_name 0.
    glBindTexture(GL_TEXTURE_2D, 0);
    clear();
    return 0;
}

int Texture_open_gl_es_2_0_texture_standard::load_from_bitmap(graphics::Bitmap& bitmap, int y) {
    before_change(gl_renderer);
    glActiveTexture(GL_TEXTURE0);
    check("glActiveTexture", __LINE__);
    glBindTexture(GL_TEXTURE_2D, graphics_name);
    check("glBindTexture", __LINE__);
    const int bw = bitmap.width, bh = bitmap.height;
    size_t bytes = 0;
    // Four bytes a pixel are assumed; a bitmap that holds fewer is not read past its end.
    if (bitmap.pixels.empty() || bw <= 0 || bh <= 0 ||
        !graphics::Bitmap::byte_count(static_cast<size_t>(bw), static_cast<size_t>(bh), 4, bytes) ||
        bitmap.pixels.size() < bytes) {
        // Texels and valid area stay as they were, yet the result is 1, the same as after an
        // upload.
        glBindTexture(GL_TEXTURE_2D, 0);
        return 1;
    }
    const int vy = valid_area.y, vw = valid_area.width, vh = valid_area.height;
    // With an old area of 100x50 at row 0 and a 60x30 bitmap at row 10, r is 100: rows 0 to 10 and
    // 40 to 50 are wiped across 100 columns, then columns 60 to 100 of rows 10 to 40.
    const int r = std::max(vw, bw);
    if (vy < y) fill_clear(0, r, vy, y);
    if (y + bh < vy + vh) fill_clear(0, r, y + bh, vy + vh);
    if (bw < vw && vy < y + bh) fill_clear(bw, vw, std::max(vy, y), y + bh);
    // Everything old outside the bitmap is wiped by now, so the next upload need only consider
    // this rectangle.
    valid_area = {0, y, bw, bh};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels.data());
    check("glTexSubImage2D", __LINE__);
    glBindTexture(GL_TEXTURE_2D, 0);
    return 1;
}

}  // namespace zlt::renderer
