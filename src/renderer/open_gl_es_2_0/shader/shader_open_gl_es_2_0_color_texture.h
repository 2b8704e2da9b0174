/*
 * Joins the common textured-shader template to the Shader_color_texture interface, adding just a
 * constructor and a creation step.
 */
#pragma once
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_common.h"
#include "renderer/shader_color_texture.h"

namespace zlt::renderer {

class Shader_open_gl_es_2_0_color_texture : public Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture> {
public:
    Shader_open_gl_es_2_0_color_texture();

    virtual void post_create_shader();
};

}  // namespace zlt::renderer
