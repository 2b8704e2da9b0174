/*
 * Do-nothing defaults for the shader's virtual methods: a call that ends here stores no texture or
 * matrix and draws nothing, so a class that draws has to override them.
 */
#include "renderer/shader_color_texture.h"

namespace zlt::renderer {

void Shader_color_texture::on_set_shader() {}
void Shader_color_texture::on_remove_shader() {}
void Shader_color_texture::set_enable_cull_face(int) {}
void Shader_color_texture::set_texture(Texture_base*) {}
void Shader_color_texture::set_transform(const math::Matrix4x4&, const math::Matrix4x4&) {}
void Shader_color_texture::render_vertices(Renderer_primitive_type::Enum, graphics::Vertex_position_color_texture*,
                                           unsigned) {}

}  // namespace zlt::renderer
