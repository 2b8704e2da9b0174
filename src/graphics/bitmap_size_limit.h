#pragma once
#include <cstdint>
#include <string>

namespace zlt::graphics {

// What the decoders take from an image's header before they decode a pixel:
// each side within the decoder's own bound and the graphics device's
// largest texture, and width x height within the pixel budget (the
// image_pixels limit). Sizes come from downloaded files.
class Bitmap_size_limit {
public:
    // The largest texture side of the graphics device, set by the renderer
    // on the main thread when it starts; read by decoders on any thread.
    // 0, as before any renderer, leaves only the other bounds.
    static void set_texture_side(uint32_t side);
    static uint32_t get_texture_side();

    // True when an image of width x height may be decoded with sides up to
    // `max_side`. Otherwise one Error line naming `loader` and the source
    // (`source_path`, `line`), and `reason` says which bound it passes.
    static bool admits(uint64_t width, uint64_t height, int32_t max_side, const char* loader,
                       const char* source_path, int line, std::string& reason);
};

}  // namespace zlt::graphics
