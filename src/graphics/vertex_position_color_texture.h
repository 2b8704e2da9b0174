#pragma once

namespace zlt::graphics {

// The textured programs' layout: 24 bytes, colour at byte 12, u and v at 16.
struct Vertex_position_color_texture {
    float x, y, z;
    unsigned char r, g, b, a;
    float u, v;
};

static_assert(sizeof(Vertex_position_color_texture) == 24, "vertex layout is fixed");

}  // namespace zlt::graphics
