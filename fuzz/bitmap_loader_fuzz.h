#pragma once
// The one body of the decoder fuzz targets: decode, then check that a
// decoded bitmap is whole and a refused one is empty.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/bitmap_size_limit.h"

template <class Loader>
int fuzz_bitmap_loader(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    zlt::graphics::Bitmap bitmap;
    // A smaller side limit keeps each run's memory within the fuzzer's bounds.
    const zlt::graphics::Bitmap_size_limit limit(2048, zlt::system::Limits().image_pixels);
    if (Loader::load_stream(stream, bitmap, limit) == 1) {
        if (bitmap.format != 1 || bitmap.width < 0 || bitmap.height < 0 ||
            bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height) * 4)
            __builtin_trap();
    } else if (!bitmap.pixels.empty()) {
        __builtin_trap();
    }
    return 0;
}
