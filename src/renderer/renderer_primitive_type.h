#pragma once

namespace zlt::renderer {

// Any other value draws nothing.
struct Renderer_primitive_type {
    enum Enum { triangles = 0, lines = 1 };
};

}  // namespace zlt::renderer
