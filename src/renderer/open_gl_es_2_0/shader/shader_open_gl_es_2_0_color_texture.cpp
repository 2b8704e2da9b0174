/*
 * Supplies the constructor and creation step of the plain textured shader; setting, drawing and
 * removal come from the common template.
 */
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture.h"

#include <GLES2/gl2.h>

namespace zlt::renderer {

namespace {
const char* const path = "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture";
}  // namespace

Shader_open_gl_es_2_0_color_texture::Shader_open_gl_es_2_0_color_texture()
    : Shader_open_gl_es_2_0_color_texture_common(path) {}

void Shader_open_gl_es_2_0_color_texture::post_create_shader() {
    // Leaves unit 0 active with no texture bound.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    look_up_locations();
}

}  // namespace zlt::renderer
