#pragma once
#include <cstdint>
#include <istream>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/bitmap_size_limit.h"

namespace zlt::graphics {

// Uncompressed 32-bit true-colour TGA (image type 2) into a format-1 bitmap.
// Rows keep the file's order and the origin bit is ignored.
class Bitmap_loader_tga {
public:
    // From the stream's current position, which must be the file's start;
    // 1 on success, 0 on failure (the bitmap is then emptied, and `reason`
    // says why).
    static int load_stream(std::istream& stream, Bitmap& bitmap, const Bitmap_size_limit& limit = Bitmap_size_limit(),
                           std::string* reason = nullptr);
};

}  // namespace zlt::graphics
