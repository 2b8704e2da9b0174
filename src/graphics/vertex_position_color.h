#pragma once

namespace zlt::graphics {

// The colour program's layout: 16 bytes, colour at byte 12.
struct Vertex_position_color {
    float x, y, z;
    unsigned char r, g, b, a;
};

static_assert(sizeof(Vertex_position_color) == 16, "vertex layout is fixed");

}  // namespace zlt::graphics
