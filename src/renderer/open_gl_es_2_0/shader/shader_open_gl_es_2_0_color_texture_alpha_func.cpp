/*
 * Adds an alpha reference uniform to the common textured shader. The value is stored in alpha_ref
 * and reaches the tinted program and its white twin separately, through upload hooks that the
 * common draw code calls when a program's uniforms are stale.
 */
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_alpha_func.h"

#include <GLES2/gl2.h>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"

namespace zlt::renderer {

namespace {
const char* const path = "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_alpha_func";
}  // namespace

Shader_open_gl_es_2_0_color_texture_alpha_func::Shader_open_gl_es_2_0_color_texture_alpha_func()
    : Shader_open_gl_es_2_0_color_texture_common(path) {}

void Shader_open_gl_es_2_0_color_texture_alpha_func::post_create_shader() {
    look_up_locations();
    alpha_ref_location = glGetUniformLocation(program.program, "alphaRef");
    Open_gl_es_2_0_utility::check_error("glGetUniformLocation", path, __LINE__);
}

void Shader_open_gl_es_2_0_color_texture_alpha_func::on_remove_shader() {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    Shader_open_gl_es_2_0_color_texture_common::on_remove_shader();
}

void Shader_open_gl_es_2_0_color_texture_alpha_func::set_alpha_ref(float value) {
    alpha_ref = value;
    // glUniform1f writes to the program in use, so the other one is only marked. With the twin in
    // use, set_alpha_ref(0.5f) uploads nothing now; each program receives 0.5 before its next
    // draw.
    white_stale = true;
    if (white_current)
        tinted_stale = true;
    else
        glUniform1f(alpha_ref_location, value);
}

void Shader_open_gl_es_2_0_color_texture_alpha_func::upload_tinted_uniforms() {
    glUniform1f(alpha_ref_location, alpha_ref);
}

void Shader_open_gl_es_2_0_color_texture_alpha_func::upload_white_uniforms() {
    // Runs with the twin already in use, which glUniform1f needs; the location is looked up at
    // each upload.
    glUniform1f(glGetUniformLocation(white_program.program, "alphaRef"), alpha_ref);
}

}  // namespace zlt::renderer
