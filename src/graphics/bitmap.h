#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zlt::graphics {

// Rows one after another, row 0 the bottom row of the picture.
class Bitmap {
public:
    // Sizes come from downloaded files; nothing larger on a side is decoded.
    static constexpr int32_t max_side = 16384;

    virtual ~Bitmap();

    // width * height * bytes_per_pixel, false when it does not fit a size_t.
    static bool byte_count(size_t width, size_t height, size_t bytes_per_pixel, size_t& out);
    // Format 1 and zeroed pixels; false (bitmap emptied) when too large.
    bool allocate(int32_t format, int32_t width, int32_t height);
    void reset();
    // "an image of <width> x <height> pixels" followed by `rest`.
    static std::string size_text(uint64_t width, uint64_t height, const char* rest);
    // A decoder's failure: 0, and `reason`, when asked for, says why
    // ("damaged data" when nothing more is known).
    static int failed(std::string* reason, const std::string& text);

    int32_t format = 0;  // 1: red, green, blue, alpha bytes; 2: two bytes a pixel
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> pixels;
};

}  // namespace zlt::graphics
