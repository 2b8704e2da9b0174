/*
 * Decides from width and height alone whether an image may be decoded. for_device narrows the side
 * bound to what a device takes. admits checks the sides first and the pixel count second, and
 * gives the caller and the log the same refusal text.
 */
#include "graphics/bitmap_size_limit.h"

#include <algorithm>

#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::graphics {

// One pixel a side at the least.
Bitmap_size_limit::Bitmap_size_limit(uint32_t side, uint64_t pixels)
    : side(std::max<uint32_t>(side, 1)), pixels(pixels) {}

// A texture_side of 0 must not reach min(): the constructor would turn the resulting 0 into a
// one-pixel limit.
Bitmap_size_limit Bitmap_size_limit::for_device(uint32_t texture_side, uint64_t pixels) {
    const uint32_t own = static_cast<uint32_t>(Bitmap::max_side);
    return Bitmap_size_limit(texture_side != 0 ? std::min(own, texture_side) : own, pixels);
}

// Both bounds are inclusive: with a side of 4096, 4096 passes and 4097 is refused.
bool Bitmap_size_limit::admits(uint64_t width, uint64_t height, const char* loader, const char* source_path,
                               int line, std::string& reason) const {
    std::string bound;
    if (width > side || height > side)
        bound = " of " + std::to_string(side) + " pixels a side";
    // Both sides fit 32 bits here: the product fits 64.
    else if (width * height > pixels)
        bound = " of " + std::to_string(pixels) + " pixels (image_pixels)";
    else
        return true;
    reason = Bitmap::size_text(width, height, (", beyond the size limit" + bound).c_str());
    const std::string text = std::string(loader) + ": refused " + reason;
    system::Logger::log(system::Log_type::Error, system::Logger_utility::debug_message(text.c_str(), source_path, line));
    return false;
}

}  // namespace zlt::graphics
