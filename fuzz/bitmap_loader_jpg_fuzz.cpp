// libFuzzer target for the JPG decoder; built and run by scripts/fuzz.sh.
#include "fuzz/bitmap_loader_fuzz.h"
#include "graphics/bitmap_loader_jpg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_bitmap_loader<zlt::graphics::Bitmap_loader_jpg>(data, size);
}
