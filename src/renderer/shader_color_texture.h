/*
 * The interface through which textured, coloured vertices are drawn: culling, texture and matrices
 * are set by separate calls, apart from the call that passes the vertices.
 */
#pragma once
#include "graphics/vertex_position_color_texture.h"
#include "math/matrix4x4.h"
#include "renderer/renderer_primitive_type.h"
#include "renderer/shader_base.h"

namespace zlt::renderer {

// Used here only through a pointer, so the declaration is enough.
class Texture_base;

// Position, vertex colour and one texture.
class Shader_color_texture : public Shader_base {
public:
    void on_set_shader() override;
    void on_remove_shader() override;
    virtual void set_enable_cull_face(int enable);
    virtual void set_texture(Texture_base* texture);
    virtual void set_transform(const math::Matrix4x4& projection, const math::Matrix4x4& view);
    virtual void render_vertices(Renderer_primitive_type::Enum primitive,
                                 graphics::Vertex_position_color_texture* vertices, unsigned count);
};

}  // namespace zlt::renderer
