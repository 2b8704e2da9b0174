/*
 * Owns a picture's pixel storage and keeps its size arithmetic from wrapping. Decoders allocate
 * here before writing rows, and on failure report through the shared wording.
 */
#include "graphics/bitmap.h"

#include <limits>
#include <string>

namespace zlt::graphics {

Bitmap::~Bitmap() {}

bool Bitmap::byte_count(size_t width, size_t height, size_t bytes_per_pixel, size_t& out) {
    const size_t limit = std::numeric_limits<size_t>::max();
    // Dividing first keeps the product from wrapping. A zero width skips the division and gives 0
    // bytes, which counts as fitting.
    if (width != 0 && height > limit / width) return false;
    const size_t count = width * height;
    if (bytes_per_pixel != 0 && count > limit / bytes_per_pixel) return false;
    out = count * bytes_per_pixel;
    return true;
}

bool Bitmap::allocate(int32_t new_format, int32_t new_width, int32_t new_height) {
    size_t bytes = 0;
    const size_t per_pixel = new_format == 2 ? 2 : 4;
    // Negatives are refused before the casts, which would turn -1 into the largest size_t.
    if (new_width < 0 || new_height < 0 ||
        !byte_count(static_cast<size_t>(new_width), static_cast<size_t>(new_height), per_pixel, bytes)) {
        reset();
        return false;
    }
    format = new_format;
    width = new_width;
    height = new_height;
    pixels.assign(bytes, 0);
    return true;
}

void Bitmap::reset() {
    format = width = height = 0;
    // Swapping with an empty vector gives up the storage, while clear() would keep the capacity.
    std::vector<unsigned char>().swap(pixels);
}

std::string Bitmap::size_text(uint64_t width, uint64_t height, const char* rest) {
    return "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels" + rest;
}

int Bitmap::failed(std::string* reason, const std::string& text) {
    if (reason != nullptr) *reason = text.empty() ? "damaged data" : text;
    return 0;
}

}  // namespace zlt::graphics
