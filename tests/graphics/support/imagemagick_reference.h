#pragma once
// ImageMagick as an independent decoder to compare the loaders with.
#include <string>
#include <vector>

namespace zlt::test {

// Whether ImageMagick's convert can be run here.
bool imagemagick_available();

// convert's reading of the image file at path (read_options placed before
// it): red, green, blue, alpha as the high byte of each 16-bit sample, rows
// bottom first as a bitmap holds them. False when convert fails or the
// picture is not width x height.
bool imagemagick_pixels(const std::string& path, const std::vector<std::string>& read_options, int width,
                        int height, std::vector<unsigned char>& pixels);

}  // namespace zlt::test
