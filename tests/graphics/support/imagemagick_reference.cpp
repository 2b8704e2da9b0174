/*
 * Has ImageMagick's convert write a picture as raw samples to reference.rgba, then reads that file
 * back as 8-bit pixels; calls share that one file name, so they must not overlap.
 */
#include "graphics/support/imagemagick_reference.h"

#include <cstddef>

#include "support/test_support.h"

namespace zlt::test {

bool imagemagick_available() { return run_program({"convert", "-version"}, "convert.log"); }

bool imagemagick_pixels(const std::string& path, const std::vector<std::string>& read_options, int width,
                        int height, std::vector<unsigned char>& pixels) {
    std::vector<std::string> command = {"convert"};
    command.insert(command.end(), read_options.begin(), read_options.end());
    // 16 bits a sample, so the high byte is the file's own for every depth.
    command.insert(command.end(), {path, "-depth", "16", "-endian", "MSB", "rgba:reference.rgba"});
    if (!run_program(command, "convert.log")) return false;
    const std::string raw = read_file("reference.rgba");
    // Four samples of two bytes make 8 bytes a pixel, of which the result keeps 4.
    const size_t row = static_cast<size_t>(width) * 8;
    if (width <= 0 || height <= 0 || raw.size() != row * static_cast<size_t>(height)) return false;
    pixels.assign(row / 2 * static_cast<size_t>(height), 0);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        // The raw rows run top first: at height 3, output row 0 comes from input row 2. MSB order
        // makes byte 2 * i the high one.
        const char* in = raw.data() + (static_cast<size_t>(height) - 1 - y) * row;
        unsigned char* out = pixels.data() + y * (row / 2);
        for (size_t i = 0; i < row / 2; ++i) out[i] = static_cast<unsigned char>(in[2 * i]);
    }
    return true;
}

}  // namespace zlt::test
