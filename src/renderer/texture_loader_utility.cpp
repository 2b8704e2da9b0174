#include "renderer/texture_loader_utility.h"

#include <cstring>

namespace zlt::renderer {

uint32_t Texture_loader_utility::padded_size(uint32_t n) {
    uint32_t size = 1;
    while (size < n && size < 0x80000000u) size <<= 1;
    return size < n ? 0 : size;
}

bool Texture_loader_utility::build_padded(const graphics::Bitmap& picture, graphics::Bitmap& out) {
    const uint32_t w = padded_size(picture.width > 0 ? static_cast<uint32_t>(picture.width) : 0);
    const uint32_t h = padded_size(picture.height > 0 ? static_cast<uint32_t>(picture.height) : 0);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    if (!out.allocate(picture.format, static_cast<int32_t>(w), static_cast<int32_t>(h))) return false;
    if (picture.width <= 0 || picture.height <= 0 || picture.format != 1) return true;
    const size_t row = static_cast<size_t>(picture.width) * 4;
    size_t needed = 0;
    if (!graphics::Bitmap::byte_count(row, static_cast<size_t>(picture.height), 1, needed) ||
        picture.pixels.size() < needed)
        return true;
    for (int32_t r = 0; r < picture.height; ++r)
        std::memcpy(out.pixels.data() + static_cast<size_t>(r) * w * 4, picture.pixels.data() + r * row, row);
    return true;
}

}  // namespace zlt::renderer
