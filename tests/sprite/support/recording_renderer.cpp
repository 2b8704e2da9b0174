#include "sprite/support/recording_renderer.h"

namespace zlt::test {

Recording_renderer::Recording_renderer() {
    color.owner = this;
    color_texture.owner = this;
    alpha_func.owner = this;
    set_viewport(graphics::Rect<uint32_t>(0, 0, 800, 480));
}

void Recording_renderer::set_render_way_type(renderer::Renderer_way_type::Enum way) {
    Renderer_base::set_render_way_type(way);
    pending.way = way;
    calls.push_back("set_render_way_type");
}

void Recording_renderer::record(const char* program, renderer::Renderer_primitive_type::Enum primitive,
                                graphics::Vertex_position_color_texture* vertices, unsigned count) {
    pending.program = program;
    pending.primitive = primitive;
    pending.vertices.assign(vertices, vertices + count);
    draws.push_back(pending);
    pending = Recorded_draw();
    calls.push_back("render_vertices");
}

void Recording_renderer::Color_program::on_set_shader() { owner->calls.push_back("set_shader color"); }
void Recording_renderer::Color_program::on_remove_shader() { owner->calls.push_back("remove_shader color"); }
void Recording_renderer::Color_program::set_enable_cull_face(int enable) {
    owner->pending.cull = enable;
    owner->calls.push_back("set_enable_cull_face");
}
void Recording_renderer::Color_program::set_transform(const math::Matrix4x4& projection,
                                                      const math::Matrix4x4& view) {
    owner->pending.projection = projection;
    owner->pending.view = view;
    owner->calls.push_back("set_transform");
}
void Recording_renderer::Color_program::render_vertices(renderer::Renderer_primitive_type::Enum primitive,
                                                        graphics::Vertex_position_color_texture* vertices,
                                                        unsigned count) {
    owner->record("color", primitive, vertices, count);
}

void Recording_renderer::Color_texture_program::on_set_shader() { owner->calls.push_back("set_shader color_texture"); }
void Recording_renderer::Color_texture_program::on_remove_shader() {
    owner->calls.push_back("remove_shader color_texture");
}
void Recording_renderer::Color_texture_program::set_enable_cull_face(int enable) {
    owner->pending.cull = enable;
    owner->calls.push_back("set_enable_cull_face");
}
void Recording_renderer::Color_texture_program::set_texture(renderer::Texture_base* texture) {
    owner->pending.texture = texture;
    owner->calls.push_back("set_texture");
}
void Recording_renderer::Color_texture_program::set_transform(const math::Matrix4x4& projection,
                                                              const math::Matrix4x4& view) {
    owner->pending.projection = projection;
    owner->pending.view = view;
    owner->calls.push_back("set_transform");
}
void Recording_renderer::Color_texture_program::render_vertices(renderer::Renderer_primitive_type::Enum primitive,
                                                                graphics::Vertex_position_color_texture* vertices,
                                                                unsigned count) {
    owner->record("color_texture", primitive, vertices, count);
}

void Recording_renderer::Alpha_func_program::on_set_shader() { owner->calls.push_back("set_shader alpha_func"); }
void Recording_renderer::Alpha_func_program::on_remove_shader() { owner->calls.push_back("remove_shader alpha_func"); }
void Recording_renderer::Alpha_func_program::set_enable_cull_face(int enable) {
    owner->pending.cull = enable;
    owner->calls.push_back("set_enable_cull_face");
}
void Recording_renderer::Alpha_func_program::set_texture(renderer::Texture_base* texture) {
    owner->pending.texture = texture;
    owner->calls.push_back("set_texture");
}
void Recording_renderer::Alpha_func_program::set_transform(const math::Matrix4x4& projection,
                                                           const math::Matrix4x4& view) {
    owner->pending.projection = projection;
    owner->pending.view = view;
    owner->calls.push_back("set_transform");
}
void Recording_renderer::Alpha_func_program::set_alpha_ref(float value) {
    owner->pending.alpha_ref = value;
    owner->calls.push_back("set_alpha_ref");
}
void Recording_renderer::Alpha_func_program::render_vertices(renderer::Renderer_primitive_type::Enum primitive,
                                                             graphics::Vertex_position_color_texture* vertices,
                                                             unsigned count) {
    owner->record("alpha_func", primitive, vertices, count);
}

}  // namespace zlt::test
