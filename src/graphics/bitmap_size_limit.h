#pragma once
#include <cstdint>
#include <string>

#include "graphics/bitmap.h"
#include "system/limits.h"

namespace zlt::graphics {

// What the decoders take from an image's header before they decode a pixel:
// each side within `side` and width x height within `pixels` (the
// image_pixels limit). Sizes come from downloaded files. A value the caller
// hands in: the decoders read no bound of their own from anywhere else.
class Bitmap_size_limit {
public:
    // The decoders' own side and the default pixel budget.
    Bitmap_size_limit() = default;
    Bitmap_size_limit(uint32_t side, uint64_t pixels);
    // The images a graphics device can take: the decoders' own side,
    // narrowed to the device's largest texture side (0: not known).
    static Bitmap_size_limit for_device(uint32_t texture_side, uint64_t pixels);

    uint32_t get_side() const { return side; }

    // True when an image of width x height may be decoded. Otherwise one
    // Error line naming `loader` and the source (`source_path`, `line`), and
    // `reason` says which bound it passes.
    bool admits(uint64_t width, uint64_t height, const char* loader, const char* source_path, int line,
                std::string& reason) const;

private:
    uint32_t side = static_cast<uint32_t>(Bitmap::max_side);
    uint64_t pixels = system::Limits().image_pixels;
};

}  // namespace zlt::graphics
