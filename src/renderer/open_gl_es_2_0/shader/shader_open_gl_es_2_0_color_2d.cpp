/*
 * Draws vertices with a position and a colour through a single GL program. The locations that
 * post_create_shader looks up serve the later calls, so it has to run once the program exists and
 * before on_set_shader. on_set_shader puts the program in use and enables its two attribute
 * arrays, set_transform and the draws then work on that state, and on_remove_shader takes it down
 * again. Both render_vertices overloads end in one template, so they differ only in vertex type.
 */
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_2d.h"

#include <GLES2/gl2.h>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_utility.h"
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"

namespace zlt::renderer {

namespace {
const char* const path = "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_2d";
using Utility = Open_gl_es_2_0_shader_utility;

// The vertex type is a template parameter so that the attribute pointers are set from the caller's
// own vertex layout.
template <class Vertex>
void draw(Renderer_primitive_type::Enum primitive, const Vertex* vertices, unsigned count, int32_t position,
          int32_t color) {
    Utility::draw_vertices(primitive, vertices, count, [position, color](const Vertex* first) {
        Utility::point_attributes(position, color, first);
    });
}
}  // namespace

Shader_open_gl_es_2_0_color_2d::~Shader_open_gl_es_2_0_color_2d() {
    // Zero stands for no program, so an object whose program was never created makes no GL call
    // here.
    if (program.program != 0) {
        glDeleteProgram(program.program);
        program.program = 0;
    }
}

// Locations belong to one linked program, so they must be looked up again whenever the program is
// created anew.
void Shader_open_gl_es_2_0_color_2d::post_create_shader() {
    transform_location = glGetUniformLocation(program.program, "transform");
    Open_gl_es_2_0_utility::check_error("glGetUniformLocation", path, __LINE__);
    position_location = glGetAttribLocation(program.program, "vPosition");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", path, __LINE__);
    color_location = glGetAttribLocation(program.program, "vColor");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", path, __LINE__);
}

void Shader_open_gl_es_2_0_color_2d::on_set_shader() {
    glUseProgram(program.program);
    Open_gl_es_2_0_utility::check_error("glUseProgram", path, __LINE__);
    Utility::enable(position_location, path, __LINE__);
    Utility::enable(color_location, path, __LINE__);
}

// Enabled arrays are context state, not program state: left on, they would still be enabled under
// the next shader.
void Shader_open_gl_es_2_0_color_2d::on_remove_shader() {
    Utility::disable(color_location, path, __LINE__);
    Utility::disable(position_location, path, __LINE__);
    glUseProgram(0);
    Open_gl_es_2_0_utility::check_error("glUseProgram", path, __LINE__);
}

void Shader_open_gl_es_2_0_color_2d::set_enable_cull_face(int enable) {
    Utility::set_cull_face(enable, path, __LINE__);
}

void Shader_open_gl_es_2_0_color_2d::set_transform(const math::Matrix4x4& projection, const math::Matrix4x4& view) {
    Utility::upload_transform(transform_location, projection, view);
}

void Shader_open_gl_es_2_0_color_2d::render_vertices(Renderer_primitive_type::Enum primitive,
                                                     graphics::Vertex_position_color* vertices, unsigned count) {
    draw(primitive, vertices, count, position_location, color_location);
}

// The texture coordinates in these vertices go unused, since no location for them is handed on.
void Shader_open_gl_es_2_0_color_2d::render_vertices(Renderer_primitive_type::Enum primitive,
                                                     graphics::Vertex_position_color_texture* vertices,
                                                     unsigned count) {
    draw(primitive, vertices, count, position_location, color_location);
}

}  // namespace zlt::renderer
