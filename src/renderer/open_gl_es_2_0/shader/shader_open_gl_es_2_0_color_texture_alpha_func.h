/*
 * Declares the textured shader with an alpha reference, built on the common template, whose two
 * upload hooks it overrides to pass the value on.
 */
#pragma once
#include <cstdint>

#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_common.h"
#include "renderer/shader_color_texture_alpha_func.h"

namespace zlt::renderer {

class Shader_open_gl_es_2_0_color_texture_alpha_func
    : public Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture_alpha_func> {
public:
    Shader_open_gl_es_2_0_color_texture_alpha_func();

    void on_remove_shader() override;
    void set_alpha_ref(float value) override;
    virtual void post_create_shader();

    int32_t alpha_ref_location = -1;

protected:
    void upload_white_uniforms() override;
    void upload_tinted_uniforms() override;

private:
    // Kept because the program not in use can take the value only later.
    float alpha_ref = 0.0f;
};

}  // namespace zlt::renderer
