#pragma once

namespace zlt::renderer {

// Blend mode of what is drawn next; 3 (the scripts' "sub") is only stored.
struct Renderer_way_type {
    enum Enum { opaque = 0, translucent = 1, add = 2, sub = 3 };
};

}  // namespace zlt::renderer
