#pragma once
#include <vector>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "graphics/vertex_position_color_texture.h"

namespace zlt::renderer {

// The geometry of a sprite in the local coordinates of its transform; shared
// between sprites and copied only when one of them changes it.
class Sprite_vertices {
public:
    using Vertex = graphics::Vertex_position_color_texture;

    virtual ~Sprite_vertices();

    // Exactly six vertices: the triangles (0, 1, 2) and (3, 4, 5) covering
    // `destination`, texture coordinates from `uv`, z 0, one colour.
    static void set_quad(std::vector<Vertex>& out, const graphics::Rect<float>& destination,
                         const graphics::Rect<float>& uv, const graphics::Color<unsigned char>& color);

    std::vector<Vertex> vertices;
};

}  // namespace zlt::renderer
