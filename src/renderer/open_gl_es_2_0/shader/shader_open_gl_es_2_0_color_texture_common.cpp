/*
 * Implements what the textured shaders share: a tinted program that reads vertex colours, and an
 * optional white twin without them for batches whose vertices are all 255 in every channel.
 * render_vertices offers each batch to draw_white first and falls back to the tinted program.
 * white_current tells which of the two is in use. Since uniforms can be written only to the
 * program in use, white_stale and tinted_stale mark values still owed to a program, and these are
 * uploaded just before its next draw.
 */
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_common.h"

#include <GLES2/gl2.h>

#include <cstring>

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
    if (white_program.program != 0) {
        glDeleteProgram(white_program.program);
        white_program.program = 0;
    }
}

// Builds the twin, which is optional: on each failure path white_program.program ends as 0, and
// draw_white then declines every batch.
template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::create_white_program(const system::Resource_reader& reader,
                                                                            const char* vertex_path,
                                                                            const char* fragment_path) {
    // A name of an earlier context would draw nothing: without the texts
    // the tinted program draws everything.
    white_program.program = 0;
    // A newly linked program holds none of the current uniform values, so its first draw must
    // upload them.
    white_stale = true;
    if (reader.read_string(vertex_path).empty() || reader.read_string(fragment_path).empty()) return;
    white_program.create_shader_from_resource_path(reader, vertex_path, fragment_path);
    if (white_program.program == 0) return;
    white_transform_location = white_location("transform");
    white_texture_location = white_location("texture");
    white_position_location = glGetAttribLocation(white_program.program, "vPosition");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", error_path, __LINE__);
    white_texture_coord_location = glGetAttribLocation(white_program.program, "vTextureCoord");
    Open_gl_es_2_0_utility::check_error("glGetAttribLocation", error_path, __LINE__);
    // A negative location cannot be used as an array index, so the twin is given up. A missing
    // uniform is tolerated, as GL ignores uploads to location -1.
    if (white_position_location < 0 || white_texture_coord_location < 0) {
        glDeleteProgram(white_program.program);
        white_program.program = 0;
    }
}

template <class Base>
int32_t Shader_open_gl_es_2_0_color_texture_common<Base>::white_location(const char* name) {
    const int32_t location = glGetUniformLocation(white_program.program, name);
    Open_gl_es_2_0_utility::check_error("glGetUniformLocation", error_path, __LINE__);
    return location;
}

// Expects program to be linked already; derived classes call this from post_create_shader.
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
    // Must match the glUseProgram above, or set_transform would hold back an upload that could go
    // out at once. tinted_stale is left alone, so values owed from before are still uploaded at
    // the next tinted draw.
    white_current = false;
    Open_gl_es_2_0_utility::check_error("glUseProgram", error_path, __LINE__);
    Utility::enable(position_location, error_path, __LINE__);
    Utility::enable(color_location, error_path, __LINE__);
    Utility::enable(texture_coord_location, error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::on_remove_shader() {
    // Example: the program has position 0, colour 1 and texture coordinate 2. A twin coordinate at
    // 1 is skipped here because the colour's disable below covers it; one at 3 matches none of
    // them and has to be disabled here.
    if (white_program.program != 0) {
        // The twin's arrays, where its locations are not the program's.
        if (white_texture_coord_location != texture_coord_location && white_texture_coord_location != position_location &&
            white_texture_coord_location != color_location)
            Utility::disable(white_texture_coord_location, error_path, __LINE__);
        if (white_position_location != position_location && white_position_location != texture_coord_location &&
            white_position_location != color_location)
            Utility::disable(white_position_location, error_path, __LINE__);
    }
    Utility::disable(texture_coord_location, error_path, __LINE__);
    Utility::disable(color_location, error_path, __LINE__);
    Utility::disable(position_location, error_path, __LINE__);
    glUseProgram(0);
    white_current = false;
    Open_gl_es_2_0_utility::check_error("glUseProgram", error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::set_enable_cull_face(int enable) {
    Utility::set_cull_face(enable, error_path, __LINE__);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::set_texture(Texture_base* texture) {
    // Unit 0 is every sampler's value; the program's location means nothing
    // to the twin while that is in use.
    Utility::bind_texture(texture, white_current ? -1 : texture_location);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::set_transform(const math::Matrix4x4& projection,
                                                                     const math::Matrix4x4& view) {
    math::Matrix4x4 m;
    Utility::view_projection(projection, view, m);
    // The copy outlives this call because the program not in use gets the matrix only at its next
    // draw.
    std::memcpy(transform, m.m, sizeof(transform));
    white_stale = true;
    // Row-major with the transpose flag off: the shader multiplies the
    // position as a row vector (position * transform).
    if (white_current)
        tinted_stale = true;
    else
        glUniformMatrix4fv(transform_location, 1, GL_FALSE, transform);
}

template <class Base>
void Shader_open_gl_es_2_0_color_texture_common<Base>::render_vertices(
    Renderer_primitive_type::Enum primitive, graphics::Vertex_position_color_texture* vertices, unsigned count) {
    if (draw_white(primitive, vertices, count)) return;
    // The twin may still be in use from an earlier batch. The switch has to come before the
    // uploads below, which would otherwise land in the twin.
    if (white_current) {
        glUseProgram(program.program);
        white_current = false;
    }
    // Set when the transform or a derived class's uniform changed while the twin was in use. The
    // matrix and the hook's uniforms go out together, whichever of them changed.
    if (tinted_stale) {
        glUniformMatrix4fv(transform_location, 1, GL_FALSE, transform);
        upload_tinted_uniforms();
        tinted_stale = false;
    }
    Utility::draw_vertices(primitive, vertices, count, [this](const graphics::Vertex_position_color_texture* first) {
        Utility::point_attributes(position_location, color_location, texture_coord_location, first);
    });
}

// Returns false without touching GL state when the batch needs the tinted program, so the caller
// can go on as if it had not been called.
template <class Base>
bool Shader_open_gl_es_2_0_color_texture_common<Base>::draw_white(
    Renderer_primitive_type::Enum primitive, const graphics::Vertex_position_color_texture* vertices, unsigned count) {
    if (white_program.program == 0 || count == 0) return false;
    // The AND of the four channels is 255 only if each is 255: 255 & 255 & 255 & 254 gives 254. A
    // single such vertex sends the whole batch to the tinted program.
    for (const graphics::Vertex_position_color_texture* v = vertices; v != vertices + count; ++v)
        if ((v->r & v->g & v->b & v->a) != 255) return false;
    // The twin stays in use after its draw: switching programs right after
    // a draw costs llvmpipe about as much as the draw's vertices again.
    if (!white_current) {
        glUseProgram(white_program.program);
        white_current = true;
    }
    // Has to follow the switch above, since these calls write to the program in use.
    if (white_stale) {
        glUniformMatrix4fv(white_transform_location, 1, GL_FALSE, transform);
        glUniform1i(white_texture_location, 0);
        upload_white_uniforms();
        white_stale = false;
    }
    // Enabled at each draw because on_set_shader turns on only the tinted program's arrays, and
    // the twin's indices may differ. on_remove_shader disables them.
    glEnableVertexAttribArray(static_cast<GLuint>(white_position_location));
    glEnableVertexAttribArray(static_cast<GLuint>(white_texture_coord_location));
    const GLuint position = static_cast<GLuint>(white_position_location);
    const GLuint texture_coord = static_cast<GLuint>(white_texture_coord_location);
    Utility::draw_vertices(primitive, vertices, count, [&](const graphics::Vertex_position_color_texture* first) {
        const GLsizei stride = sizeof(graphics::Vertex_position_color_texture);
        // Three floats from x and two from u; the stride of a whole vertex steps over the colour,
        // which the twin does not read.
        glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, stride, &first->x);
        glVertexAttribPointer(texture_coord, 2, GL_FLOAT, GL_FALSE, stride, &first->u);
    });
    return true;
}

// The member bodies live in this source file, so a further Base needs its own line here or its
// users will not link.
template class Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture>;
template class Shader_open_gl_es_2_0_color_texture_common<Shader_color_texture_alpha_func>;

}  // namespace zlt::renderer
