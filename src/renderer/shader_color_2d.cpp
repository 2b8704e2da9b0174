/*
 * None of these bodies does anything: switching to the shader, setting culling or matrices and
 * passing vertices leave the arguments unread, keep no state and draw nothing.
 */
#include "renderer/shader_color_2d.h"

namespace zlt::renderer {

void Shader_color_2d::on_set_shader() {}
void Shader_color_2d::on_remove_shader() {}
void Shader_color_2d::set_enable_cull_face(int) {}
void Shader_color_2d::set_transform(const math::Matrix4x4&, const math::Matrix4x4&) {}
void Shader_color_2d::render_vertices(Renderer_primitive_type::Enum, graphics::Vertex_position_color*, unsigned) {}
void Shader_color_2d::render_vertices(Renderer_primitive_type::Enum, graphics::Vertex_position_color_texture*,
                                      unsigned) {}

}  // namespace zlt::renderer
