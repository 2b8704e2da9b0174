#pragma once
#include <cstdint>
#include <cstring>

#include "graphics/vertex_position_color.h"
#include "graphics/vertex_position_color_texture.h"
#include "math/matrix4x4.h"
#include "renderer/renderer_primitive_type.h"

namespace zlt::renderer {

class Texture_base;

// What the three programs share.
class Open_gl_es_2_0_shader_utility {
public:
    // projection * (view as a rigid transform, inverted), row-major.
    static void view_projection(const math::Matrix4x4& projection, const math::Matrix4x4& view, math::Matrix4x4& out);
    static void upload_transform(int32_t location, const math::Matrix4x4& projection, const math::Matrix4x4& view);
    static void set_cull_face(int enable, const char* path, int line);
    // Unit 0 gets the texture when it is an OpenGL ES 2.0 one; true then.
    static bool bind_texture(Texture_base* texture, int32_t sampler_location);
    static void draw(Renderer_primitive_type::Enum primitive, unsigned count);
    // True when `vertices` is a triangle list of six-vertex quads whose
    // fourth vertex repeats the third and whose fifth repeats the second.
    template <class Vertex>
    static bool is_quad_list(Renderer_primitive_type::Enum primitive, const Vertex* vertices, unsigned count);
    // Draws a quad list through indices over vertices 0, 1, 2 and 5 of each
    // six: the same triangles in the same order, each corner shaded once.
    // `point(first)` aims the attributes at a chunk, as 16-bit indices reach
    // only so far.
    template <class Vertex, class Point>
    static void draw_quad_list(const Vertex* vertices, unsigned count, Point point);
    // A quad list through draw_quad_list, anything else as one plain draw.
    template <class Vertex, class Point>
    static void draw_vertices(Renderer_primitive_type::Enum primitive, const Vertex* vertices, unsigned count,
                              Point point);
    static void point_attributes(int32_t position, int32_t color, const graphics::Vertex_position_color* vertices);
    static void point_attributes(int32_t position, int32_t color,
                                 const graphics::Vertex_position_color_texture* vertices);
    static void point_attributes(int32_t position, int32_t color, int32_t texture_coord,
                                 const graphics::Vertex_position_color_texture* vertices);
    static void enable(int32_t location, const char* path, int line);
    static void disable(int32_t location, const char* path, int line);

private:
    // Vertices drawn by one indexed call: whole quads within 16-bit indices.
    static constexpr unsigned quad_chunk_vertices = 65532;
    static const uint16_t* quad_indices();
    static void draw_quad_indices(unsigned count);
};

template <class Vertex>
bool Open_gl_es_2_0_shader_utility::is_quad_list(Renderer_primitive_type::Enum primitive, const Vertex* vertices,
                                                 unsigned count) {
    if (primitive != Renderer_primitive_type::triangles || count == 0 || count % 6 != 0) return false;
    for (const Vertex* v = vertices; v != vertices + count; v += 6)
        if (std::memcmp(v + 3, v + 2, sizeof(Vertex)) != 0 || std::memcmp(v + 4, v + 1, sizeof(Vertex)) != 0)
            return false;
    return true;
}

template <class Vertex, class Point>
void Open_gl_es_2_0_shader_utility::draw_quad_list(const Vertex* vertices, unsigned count, Point point) {
    for (unsigned first = 0; first < count; first += quad_chunk_vertices) {
        const unsigned chunk = count - first < quad_chunk_vertices ? count - first : quad_chunk_vertices;
        point(vertices + first);
        draw_quad_indices(chunk);
    }
}

template <class Vertex, class Point>
void Open_gl_es_2_0_shader_utility::draw_vertices(Renderer_primitive_type::Enum primitive, const Vertex* vertices,
                                                  unsigned count, Point point) {
    if (is_quad_list(primitive, vertices, count)) {
        draw_quad_list(vertices, count, point);
        return;
    }
    point(vertices);
    draw(primitive, count);
}

}  // namespace zlt::renderer
