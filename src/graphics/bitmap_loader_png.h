#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/bitmap_size_limit.h"
#include "system/reader_stream.h"

struct png_struct_def;

namespace zlt::graphics {

// PNG (palette and true colour, with and without alpha, 8 and 16 bits) into
// a format-1 bitmap, the file's top row last. Grey images load as
// transparent black of their size.
class Bitmap_loader_png {
public:
    // From the stream's current position; 1 on success, 0 on failure, with
    // `reason` then saying why (libpng's own message where it has one).
    template <class Interface>
    static int load(system::Reader_stream<Interface>& stream, Bitmap& bitmap,
                    const Bitmap_size_limit& limit = Bitmap_size_limit(), std::string* reason = nullptr) {
        if (stream.stream == nullptr) return 0;
        return load_stream(*stream.stream, bitmap, limit, reason);
    }
    static int load_stream(std::istream& stream, Bitmap& bitmap, const Bitmap_size_limit& limit = Bitmap_size_limit(),
                           std::string* reason = nullptr);

    // The decoder's read callback; a short read is damaged data.
    static void read_png(png_struct_def* png, unsigned char* destination, size_t count);
};

}  // namespace zlt::graphics
