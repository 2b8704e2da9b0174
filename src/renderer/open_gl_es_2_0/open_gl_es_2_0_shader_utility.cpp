/*
 * Holds the drawing steps the shader classes have in common: the transform, culling, texture
 * binding, attribute pointers and the draw calls. A draw runs with the program current, its
 * attributes enabled and pointed at vertices in client memory, and ends in draw or
 * draw_quad_indices. The templates in the header choose between the two, sending quad lists
 * through the shared index table built here. Apart from that table the class keeps no state; the
 * rest lives in the graphics context.
 */
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_utility.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <vector>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"

namespace zlt::renderer {

void Open_gl_es_2_0_shader_utility::view_projection(const math::Matrix4x4& projection, const math::Matrix4x4& view,
                                                    math::Matrix4x4& out) {
    // Views are rotations and translations: the inverse is R^T and -(R^T t).
    const float* v = view.m;
    math::Matrix4x4 inverse;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) inverse.m[4 * row + col] = v[4 * col + row];
    for (int row = 0; row < 3; ++row) {
        const float* r = inverse.m + 4 * row;
        // Uses the transposed rotation the loop above has written, so that loop must run first. A
        // view with no rotation and translation (5, 0, 0) gives -5 in m[3]. A view that scales
        // would not be inverted correctly by this shortcut.
        inverse.m[4 * row + 3] = -(r[0] * v[3] + r[1] * v[7] + r[2] * v[11]);
    }
    inverse.m[12] = inverse.m[13] = inverse.m[14] = 0.0f;
    inverse.m[15] = 1.0f;
    math::Matrix4x4::mult(projection, inverse, out);
}

void Open_gl_es_2_0_shader_utility::upload_transform(int32_t location, const math::Matrix4x4& projection,
                                                     const math::Matrix4x4& view) {
    math::Matrix4x4 m;
    view_projection(projection, view, m);
    // Row-major with the transpose flag off: the shader multiplies the
    // position as a row vector (position * transform).
    glUniformMatrix4fv(location, 1, GL_FALSE, m.m);
}

// The caller passes its own path and line, so a logged error names the place that asked and not
// this helper.
void Open_gl_es_2_0_shader_utility::set_cull_face(int enable, const char* path, int line) {
    if (enable != 0) {
        glEnable(GL_CULL_FACE);
        Open_gl_es_2_0_utility::check_error("glEnable", path, line);
    } else {
        glDisable(GL_CULL_FACE);
        Open_gl_es_2_0_utility::check_error("glDisable", path, line);
    }
}

bool Open_gl_es_2_0_shader_utility::bind_texture(Texture_base* texture, int32_t sampler_location) {
    Texture_open_gl_es_2_0_texture_standard* gl_texture =
        dynamic_cast<Texture_open_gl_es_2_0_texture_standard*>(texture);
    // The cast gives null both for a null texture and for one of another renderer; the bindings
    // and the sampler then stay as they were.
    if (gl_texture == nullptr) return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_texture->get_graphics_name());
    // The value is the unit number, matching GL_TEXTURE0 above, not the texture's name. It goes to
    // the program in use, which must be the one sampler_location came from.
    glUniform1i(sampler_location, 0);
    return true;
}

// Primitive types other than triangles and lines draw nothing.
void Open_gl_es_2_0_shader_utility::draw(Renderer_primitive_type::Enum primitive, unsigned count) {
    if (primitive == Renderer_primitive_type::triangles)
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    else if (primitive == Renderer_primitive_type::lines)
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count));
}

const uint16_t* Open_gl_es_2_0_shader_utility::quad_indices() {
    // Static storage, not the heap: the table lives as long as the process,
    // past the allocation summary.
    static uint16_t indices[quad_chunk_vertices];
    // The static initialiser runs the fill once, on first use. The quad at base 6 gets 6, 7, 8, 8,
    // 7, 11. The last base is 65526, so the largest index is 65531 and fits 16 bits.
    static const bool filled = [] {
        unsigned at = 0;
        for (unsigned base = 0; base < quad_chunk_vertices; base += 6)
            for (unsigned corner : {0u, 1u, 2u, 2u, 1u, 5u}) indices[at++] = static_cast<uint16_t>(base + corner);
        return true;
    }();
    (void)filled;
    return indices;
}

// The table is passed as a client address, so no buffer may be bound to GL_ELEMENT_ARRAY_BUFFER.
// count must not exceed quad_chunk_vertices, the table's length; draw_quad_list cuts longer lists
// into such chunks.
void Open_gl_es_2_0_shader_utility::draw_quad_indices(unsigned count) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, quad_indices());
}

namespace {

// Position and colour lead both vertex layouts.
template <class Vertex>
void point_position_color(int32_t position, int32_t color, const Vertex* vertices) {
    const char* base = reinterpret_cast<const char*>(vertices);
    // The library keeps the address and reads the vertices at the draw call, so the array must
    // live until then. The position is taken from offset 0 and must stay the first field of both
    // layouts.
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), base);
    // Normalised bytes: 255 reaches the shader as 1.0 and 0 as 0.0.
    glVertexAttribPointer(color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), base + offsetof(Vertex, r));
}

}  // namespace

void Open_gl_es_2_0_shader_utility::point_attributes(int32_t position, int32_t color,
                                                     const graphics::Vertex_position_color* vertices) {
    point_position_color(position, color, vertices);
}

void Open_gl_es_2_0_shader_utility::point_attributes(int32_t position, int32_t color,
                                                     const graphics::Vertex_position_color_texture* vertices) {
    point_position_color(position, color, vertices);
}

void Open_gl_es_2_0_shader_utility::point_attributes(int32_t position, int32_t color, int32_t texture_coord,
                                                     const graphics::Vertex_position_color_texture* vertices) {
    point_position_color(position, color, vertices);
    glVertexAttribPointer(texture_coord, 2, GL_FLOAT, GL_FALSE, sizeof(graphics::Vertex_position_color_texture),
                          reinterpret_cast<const char*>(vertices) + offsetof(graphics::Vertex_position_color_texture, u));
}

void Open_gl_es_2_0_shader_utility::enable(int32_t location, const char* path, int line) {
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    Open_gl_es_2_0_utility::check_error("glEnableVertexAttribArray", path, line);
}

void Open_gl_es_2_0_shader_utility::disable(int32_t location, const char* path, int line) {
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    Open_gl_es_2_0_utility::check_error("glDisableVertexAttribArray", path, line);
}

}  // namespace zlt::renderer
