#pragma once
#include <cstdint>

#include "graphics/bitmap.h"

namespace zlt::renderer {

class Texture_standard;

// What the image loaders share: storage in powers of two with the picture
// in the corner at texel (0, 0).
class Texture_loader_utility {
public:
    // The smallest power of two that is at least n; 1 for 0 and 1.
    static uint32_t padded_size(uint32_t n);
    // `out` becomes the padded, transparent black copy of `picture`; false
    // when it would be too large.
    static bool build_padded(const graphics::Bitmap& picture, graphics::Bitmap& out);
    // The padded copy on the heap, the caller's to delete; nullptr when too large.
    static graphics::Bitmap* new_padded(const graphics::Bitmap& picture);
    // Recreates `texture` from a padded bitmap whose picture is
    // original_width x original_height.
    static void upload(Texture_standard& texture, graphics::Bitmap& padded, int32_t original_width,
                       int32_t original_height);
};

}  // namespace zlt::renderer
