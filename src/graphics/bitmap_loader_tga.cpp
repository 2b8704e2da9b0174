/*
 * Decodes an uncompressed 32-bit TGA from a stream straight into the bitmap's own pixel buffer.
 * The 18-byte header is read and judged first, then the identification field and colour map are
 * skipped, and only then is memory taken and the pixel block read in one go. Each failure leaves
 * through Bitmap::failed with a reason.
 */
#include "graphics/bitmap_loader_tga.h"

#include <string>

#include "graphics/bitmap_size_limit.h"

namespace zlt::graphics {

namespace {

// ignore() stops quietly at the end of the stream, so the count it really passed over tells
// whether the field was complete.
bool skip(std::istream& stream, size_t count) {
    stream.ignore(static_cast<std::streamsize>(count));
    return static_cast<size_t>(stream.gcount()) == count;
}

}  // namespace

int Bitmap_loader_tga::load_stream(std::istream& stream, Bitmap& bitmap, const Bitmap_size_limit& limit,
                                   std::string* reason) {
    const char* const cut = "the file ends early";
    unsigned char header[18];
    stream.read(reinterpret_cast<char*>(header), sizeof(header));
    if (stream.gcount() != static_cast<std::streamsize>(sizeof(header))) return Bitmap::failed(reason, cut);
    const unsigned id_length = header[0];
    const unsigned map_type = header[1];
    const unsigned image_type = header[2];
    const unsigned map_length = header[5] | (header[6] << 8);
    const unsigned map_entry_bits = header[7];
    const unsigned width = header[12] | (header[13] << 8);
    const unsigned height = header[14] | (header[15] << 8);
    const unsigned depth = header[16];
    if (image_type != 2 || depth != 32)
        return Bitmap::failed(reason, "not an uncompressed 32-bit TGA: image type " + std::to_string(image_type) +
                                          ", depth " + std::to_string(depth));
    std::string why;
    // Comes before allocate(), so that the size a header claims can't by itself make the loader
    // take memory.
    if (!limit.admits(width, height, "Bitmap_loader_tga", "graphics/bitmap_loader_tga", __LINE__, why))
        return Bitmap::failed(reason, why);
    if (!skip(stream, id_length)) return Bitmap::failed(reason, cut);
    // Entry bits round up to whole bytes: 256 entries of 15 bits take 256 * 2 = 512 bytes.
    if (map_type == 1 && !skip(stream, static_cast<size_t>(map_length) * ((map_entry_bits + 7) / 8)))
        return Bitmap::failed(reason, cut);
    if (!bitmap.allocate(1, static_cast<int32_t>(width), static_cast<int32_t>(height)))
        return Bitmap::failed(reason, Bitmap::size_text(width, height, ", too large for memory"));
    stream.read(reinterpret_cast<char*>(bitmap.pixels.data()), static_cast<std::streamsize>(bitmap.pixels.size()));
    if (static_cast<size_t>(stream.gcount()) != bitmap.pixels.size()) {
        // Drops the rows already read, so a cut file leaves no half-filled picture.
        bitmap.reset();
        return Bitmap::failed(reason, cut);
    }
    // Blue, green, red, alpha in the file.
    for (size_t i = 0; i + 3 < bitmap.pixels.size(); i += 4) {
        // Swaps the first and third bytes: 10 20 30 40 becomes 30 20 10 40.
        const unsigned char blue = bitmap.pixels[i];
        bitmap.pixels[i] = bitmap.pixels[i + 2];
        bitmap.pixels[i + 2] = blue;
    }
    return 1;
}

}  // namespace zlt::graphics
