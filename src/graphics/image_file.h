#pragma once
#include <cstddef>

namespace zlt::graphics {

// What an image file's own bytes say about it: its format, by its first
// bytes as the texture loader tells them apart, and whether it is there to
// its end.
class Image_file {
public:
    struct Type {
        enum Enum { none, png, jpg, tga };
    };

    // From the first four bytes; none for fewer.
    static Type::Enum type_of(const unsigned char* data, size_t size);
    // A PNG that ends with its IEND chunk, a JPEG with its end-of-image
    // marker, a TGA that holds every byte its header promises. False for
    // anything else, a file of no known type included.
    static bool is_whole(const unsigned char* data, size_t size);
};

}  // namespace zlt::graphics
