#pragma once
#include <cstdint>

#include "graphics/bitmap.h"

namespace zlt::renderer {

// What the image loaders share: storage in powers of two with the picture
// in the corner at texel (0, 0).
class Texture_loader_utility {
public:
    // The smallest power of two that is at least n; 1 for 0 and 1.
    static uint32_t padded_size(uint32_t n);
    // `out` becomes the padded, transparent black copy of `picture`; false
    // when it would be too large.
    static bool build_padded(const graphics::Bitmap& picture, graphics::Bitmap& out);
};

}  // namespace zlt::renderer
