/*
 * Tells an image's format from its first bytes and then whether its end is there, without decoding
 * anything. is_whole asks type_of for the format and picks the matching test: a fixed tail for PNG
 * and JPEG, a size worked out from the header for TGA. Nothing is kept between calls.
 */
#include "graphics/image_file.h"

#include <cstdint>
#include <cstring>

namespace zlt::graphics {

namespace {

const size_t tga_header_size = 18;

// The size test comes first, so the pointer never falls before the data.
bool ends_with(const unsigned char* data, size_t size, const unsigned char* tail, size_t tail_size) {
    return size >= tail_size && std::memcmp(data + size - tail_size, tail, tail_size) == 0;
}

// Identification field, colour map and width x height pixels after the
// header: what a reader of the header expects to follow it.
uint64_t tga_size(const unsigned char* header) {
    // Worked in 64 bits: 2 x 2 pixels at 32 bits with no other fields give 18 + 16 = 34, while
    // 65535 x 65535 such pixels would overflow 32 bits.
    const uint64_t id_length = header[0];
    const uint64_t map_length = header[1] == 1 ? static_cast<uint64_t>(header[5] | (header[6] << 8)) : 0;
    const uint64_t map_entry_bytes = (header[7] + 7u) / 8u;
    const uint64_t width = header[12] | (header[13] << 8);
    const uint64_t height = header[14] | (header[15] << 8);
    const uint64_t pixel_bytes = (header[16] + 7u) / 8u;
    return tga_header_size + id_length + map_length * map_entry_bytes + width * height * pixel_bytes;
}

}  // namespace

Image_file::Type::Enum Image_file::type_of(const unsigned char* data, size_t size) {
    if (size < 4) return Type::none;
    if (data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return Type::png;
    if (data[0] == 0xFF && data[1] == 0xD8) return Type::jpg;
    // TGA has no signature at its start, so the image type byte is tested last, after the stricter
    // marks.
    if (data[2] == 2) return Type::tga;
    return Type::none;
}

bool Image_file::is_whole(const unsigned char* data, size_t size) {
    // Length 0, "IEND" and the chunk's CRC.
    static const unsigned char iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    static const unsigned char eoi[] = {0xFF, 0xD9};
    switch (type_of(data, size)) {
        case Type::png: return ends_with(data, size, iend, sizeof iend);
        case Type::jpg: return ends_with(data, size, eoi, sizeof eoi);
        // type_of needs four bytes only, so the header must be known to be complete before
        // tga_size reads up to byte 16. Extra bytes after the pixels are accepted.
        case Type::tga: return size >= tga_header_size && size >= tga_size(data);
        default: return false;
    }
}

}  // namespace zlt::graphics
