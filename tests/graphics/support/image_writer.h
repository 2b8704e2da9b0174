#pragma once
// Writes small test images into memory with the libraries' own encoders.
#include <cstdint>
#include <string>
#include <vector>

namespace zlt::test {

struct Png_picture {
    uint32_t width = 0, height = 0;
    int color_type = 6;  // as in the PNG header
    int bit_depth = 8;
    // Rows top first, packed as the PNG format stores them.
    std::vector<std::vector<unsigned char>> rows;
    // Palette (RGB triples) and transparency for colour type 3.
    std::vector<unsigned char> palette;
    std::vector<unsigned char> transparency;
    // The grey sample that is transparent (colour type 0); -1 for none.
    int grey_key = -1;
};

std::string write_png(const Png_picture& picture);
// RGB (components 3), grey (components 1) or inverted CMYK (components 4,
// stored as YCCK when ycck is set) samples, rows top first.
std::string write_jpeg(uint32_t width, uint32_t height, int components, const std::vector<unsigned char>& samples,
                       int quality = 100, bool ycck = false);
// A PNG or JPEG whose header claims width x height, cut after the header and
// followed by bytes that are no image data: a decoder sees the sizes, and
// no pixel of that size is ever written.
std::string png_header_only(uint32_t width, uint32_t height);
std::string jpeg_header_only(uint32_t width, uint32_t height);
// Whole files of one grey, for tests that need only a file of the kind.
std::string grey_png(uint32_t width, uint32_t height);
std::string grey_jpeg(uint32_t width, uint32_t height);
// A type-2 TGA header followed by `id` and `payload`.
std::string tga_header(int id_length, int color_map_type, int image_type, int map_length, int map_entry_bits,
                       int width, int height, int depth);

}  // namespace zlt::test
