// libFuzzer target for the TGA decoder; built and run by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "graphics/bitmap_loader_tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    zlt::graphics::Bitmap bitmap;
    // A smaller side limit keeps each run's memory within the fuzzer's bounds.
    if (zlt::graphics::Bitmap_loader_tga::load_stream(stream, bitmap, 2048) == 1) {
        // A decoded bitmap is whole.
        if (bitmap.format != 1 || bitmap.width < 0 || bitmap.height < 0 ||
            bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height) * 4)
            __builtin_trap();
    } else if (!bitmap.pixels.empty()) {
        __builtin_trap();
    }
    return 0;
}
