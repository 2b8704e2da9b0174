#pragma once
#include <cstdint>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_program.h"
#include "renderer/shader_color_texture.h"
#include "renderer/shader_color_texture_alpha_func.h"
#include "system/resource_reader.h"

namespace zlt::renderer {

// The two colour-texture programs differ only in the alpha reference, yet
// implement unrelated interfaces; Base is the interface.
template <class Base>
class Shader_open_gl_es_2_0_color_texture_common : public Base {
public:
    ~Shader_open_gl_es_2_0_color_texture_common() override;

    void on_set_shader() override;
    void on_remove_shader() override;
    void set_enable_cull_face(int enable) override;
    // Binds an OpenGL ES 2.0 texture to unit 0; anything else changes nothing.
    void set_texture(Texture_base* texture) override;
    void set_transform(const math::Matrix4x4& projection, const math::Matrix4x4& view) override;
    void render_vertices(Renderer_primitive_type::Enum primitive, graphics::Vertex_position_color_texture* vertices,
                         unsigned count) override;

    // Builds the untinted twin from its shader texts (after `program`).
    void create_white_program(const system::Resource_reader& reader, const char* vertex_path,
                              const char* fragment_path);

    Open_gl_es_2_0_shader_program program;
    int32_t transform_location = -1;
    int32_t texture_location = -1;
    int32_t position_location = -1;
    int32_t color_location = -1;
    int32_t texture_coord_location = -1;
    // Draws whose vertices are all white go through this twin without the
    // colour: texel times one is the texel, so every pixel stays the same,
    // and the rasteriser neither interpolates the colour nor multiplies by
    // it. 0 when it did not build; the tinted program then draws everything.
    Open_gl_es_2_0_shader_program white_program;

protected:
    // `error_path` names the program in error reports.
    explicit Shader_open_gl_es_2_0_color_texture_common(const char* error_path) : error_path(error_path) {}
    void look_up_locations();
    // The own uniforms beyond transform and sampler of the twin, and of the
    // program when they changed while the twin was in use.
    virtual void upload_white_uniforms() {}
    virtual void upload_tinted_uniforms() {}
    int32_t white_location(const char* name);

    const char* error_path;
    int32_t white_transform_location = -1;
    int32_t white_texture_location = -1;
    int32_t white_position_location = -1;
    int32_t white_texture_coord_location = -1;
    // The twin's uniforms lag until a white draw needs them; while the twin
    // is in use, so do the program's.
    bool white_stale = true;
    bool white_current = false;
    bool tinted_stale = false;
    float transform[16] = {};

private:
    bool draw_white(Renderer_primitive_type::Enum primitive, const graphics::Vertex_position_color_texture* vertices,
                    unsigned count);
};

extern template class Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture>;
extern template class Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture_alpha_func>;

}  // namespace zlt::renderer
