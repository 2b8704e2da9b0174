#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_common.h"

#include <GLES2/gl2.h>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_utility.h"
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"

namespace zlt::renderer {

namespace {
using Utility = Open_gl_es_2_0_shader_utility;
}  // namespace

template <class Base>
Shader_open_gl_es_2_0_color_texture_common<Base>::~Shader_open_gl_es_2_0_color_texture_common() {
    if (program.program != 0) {
        glDeleteProgram(program.program);
        program.program = 0;
    }
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::look_up_locations() {
    transform_location = glGetUniformLocation(program.program, "transform");
    Open_gl_es_2_0_utility::check_error("glGetUniformLocation", error_path, __LINE__);
    texture_location = glGetUniformLocation(program.program, "texture");
    Open_gl_es_2_0_utility::check_error("glGetUniformLocation", error_path, __LINE__);
    position_location = glGetAttribLocation(program.program, "vPosition");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", error_path, __LINE__);
    color_location = glGetAttribLocation(program.program, "vColor");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", error_path, __LINE__);
    texture_coord_location = glGetAttribLocation(program.program, "vTextureCoord");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::on_set_shader() {
    glUseProgram(program.program);
    Open_gl_es_2_0_utility::check_error("glUseProgram", error_path, __LINE__);
    Utility::enable(position_location, error_path, __LINE__);
    Utility::enable(color_location, error_path, __LINE__);
    Utility::enable(texture_coord_location, error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::on_remove_shader() {
    Utility::disable(texture_coord_location, error_path, __LINE__);
    Utility::disable(color_location, error_path, __LINE__);
    Utility::disable(position_location, error_path, __LINE__);
    glUseProgram(0);
    Open_gl_es_2_0_utility::check_error("glUseProgram", error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::set_enable_cull_face(int enable) {
    Utility::set_cull_face(enable, error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::set_texture(Texture_base* texture) {
    Utility::bind_texture(texture, texture_location);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::set_transform(const math::Matrix4x4& projection,
                                                                     const math::Matrix4x4& view) {
    Utility::upload_transform(transform_location, projection, view);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::render_vertices(
    Renderer_primitive_type::Enum primitive, graphics::Vertex_position_color_texture* vertices, unsigned count) {
    Utility::draw_vertices(primitive, vertices, count, [this](const graphics::Vertex_position_color_texture* first) {
        Utility::point_attributes(position_location, color_location, texture_coord_location, first);
    });
}

template class Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture>;
template class Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture_alpha_func>;

}  // namespace zlt::renderer
