/*
 * Turns a rectangle into two triangles without indices, so the corners on the shared diagonal are
 * stored twice.
 */
#include "renderer/sprite/sprite_vertices.h"

namespace zlt::renderer {

Sprite_vertices::~Sprite_vertices() = default;

void Sprite_vertices::set_quad(std::vector<Vertex>& out, const graphics::Rect<float>& d,
                               const graphics::Rect<float>& uv, const graphics::Color<unsigned char>& c) {
    // Far corners are origin plus size: x 10 and width 30 end at 40.
    const float x0 = d.x, y0 = d.y, x1 = d.x + d.width, y1 = d.y + d.height;
    const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
    // Whatever the array held before is replaced.
    out.resize(6);
    out[0] = Vertex{x0, y0, 0.0f, c.r, c.g, c.b, c.a, u0, v0};
    out[1] = Vertex{x1, y0, 0.0f, c.r, c.g, c.b, c.a, u1, v0};
    out[2] = Vertex{x0, y1, 0.0f, c.r, c.g, c.b, c.a, u0, v1};
    out[3] = Vertex{x0, y1, 0.0f, c.r, c.g, c.b, c.a, u0, v1};
    out[4] = Vertex{x1, y0, 0.0f, c.r, c.g, c.b, c.a, u1, v0};
    out[5] = Vertex{x1, y1, 0.0f, c.r, c.g, c.b, c.a, u1, v1};
}

}  // namespace zlt::renderer
