#pragma once
#include <cstdint>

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
    static void point_attributes(int32_t position, int32_t color, const graphics::Vertex_position_color* vertices);
    static void point_attributes(int32_t position, int32_t color,
                                 const graphics::Vertex_position_color_texture* vertices);
    static void point_attributes(int32_t position, int32_t color, int32_t texture_coord,
                                 const graphics::Vertex_position_color_texture* vertices);
    static void enable(int32_t location, const char* path, int line);
    static void disable(int32_t location, const char* path, int line);
};

}  // namespace zlt::renderer
