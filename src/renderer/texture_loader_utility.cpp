/*
 * Pads pictures to power-of-two storage and passes the result to a texture.
 */
#include "renderer/texture_loader_utility.h"

#include <cstring>

#include "renderer/texture_standard.h"

namespace zlt::renderer {

uint32_t Texture_loader_utility::padded_size(uint32_t n) {
    uint32_t size = 1;
    while (size < n && size < 0x80000000u) size <<= 1;
    // 300 gives 512. The loop stops at 0x80000000 because one more shift would make size 0 and
    // never end; a larger n therefore returns 0.
    return size < n ? 0 : size;
}

bool Texture_loader_utility::build_padded(const graphics::Bitmap& picture, graphics::Bitmap& out) {
    // A side of zero or less counts as 0 and is padded to 1.
    const uint32_t w = padded_size(picture.width > 0 ? static_cast<uint32_t>(picture.width) : 0);
    const uint32_t h = padded_size(picture.height > 0 ? static_cast<uint32_t>(picture.height) : 0);
    // 0x80000000 is a valid padded size but does not fit the bitmap's int32_t sides.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    if (!out.allocate(picture.format, static_cast<int32_t>(w), static_cast<int32_t>(h))) return false;
    // The copy counts four bytes a pixel, so it is made for format 1 only.
    if (picture.width <= 0 || picture.height <= 0 || picture.format != 1) return true;
    const size_t row = static_cast<size_t>(picture.width) * 4;
    size_t needed = 0;
    // A pixel buffer shorter than its stated size is not copied, which keeps memcpy inside it.
    if (!graphics::Bitmap::byte_count(row, static_cast<size_t>(picture.height), 1, needed) ||
        picture.pixels.size() < needed)
        return true;
    // The strides differ: for 300 x 200 in 512 x 256, row 1 moves from byte 1200 to byte 2048.
    for (int32_t r = 0; r < picture.height; ++r)
        std::memcpy(out.pixels.data() + static_cast<size_t>(r) * w * 4, picture.pixels.data() + r * row, row);
    return true;
}

graphics::Bitmap* Texture_loader_utility::new_padded(const graphics::Bitmap& picture) {
    graphics::Bitmap* padded = new graphics::Bitmap();
    if (!build_padded(picture, *padded)) {
        delete padded;
        return nullptr;
    }
    return padded;
}

void Texture_loader_utility::upload(Texture_standard& texture, graphics::Bitmap& padded, int32_t original_width,
                                    int32_t original_height) {
    // Format and sizes come before init, which makes the storage they describe.
    texture.set_format(1);
    texture.set_width(static_cast<uint32_t>(padded.width));
    texture.set_height(static_cast<uint32_t>(padded.height));
    texture.set_original_width(static_cast<uint32_t>(original_width));
    texture.set_original_height(static_cast<uint32_t>(original_height));
    texture.init();
    texture.load_from_bitmap(padded, 0);
}

}  // namespace zlt::renderer
