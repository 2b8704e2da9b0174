#include "graphics/bitmap_size_limit.h"

#include <algorithm>
#include <atomic>

#include "graphics/bitmap.h"
#include "system/limits.h"
#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::graphics {

namespace {

std::atomic<uint32_t>& texture_side() {
    static std::atomic<uint32_t> side{0};
    return side;
}

}  // namespace

void Bitmap_size_limit::set_texture_side(uint32_t side) { texture_side().store(side); }

uint32_t Bitmap_size_limit::get_texture_side() { return texture_side().load(); }

bool Bitmap_size_limit::admits(uint64_t width, uint64_t height, int32_t max_side, const char* loader,
                               const char* source_path, int line, std::string& reason) {
    uint64_t side = max_side > 0 ? static_cast<uint64_t>(max_side) : 1;
    if (const uint32_t device = get_texture_side(); device != 0) side = std::min<uint64_t>(side, device);
    const uint64_t budget = system::Limits().image_pixels;
    std::string bound;
    if (width > side || height > side)
        bound = " of " + std::to_string(side) + " pixels a side";
    // Both sides are at most 2^31 here: the product fits.
    else if (width * height > budget)
        bound = " of " + std::to_string(budget) + " pixels (image_pixels)";
    else
        return true;
    reason = Bitmap::size_text(width, height, (", beyond the size limit" + bound).c_str());
    const std::string text = std::string(loader) + ": refused " + reason;
    system::Logger::log(system::Log_type::Error, system::Logger_utility::debug_message(text.c_str(), source_path, line));
    return false;
}

}  // namespace zlt::graphics
