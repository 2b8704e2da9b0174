#pragma once
#include <cstdint>
#include <istream>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/bitmap_size_limit.h"
#include "system/reader_stream.h"

struct jpeg_decompress_struct;

namespace zlt::graphics {

// JPEG into a format-1 bitmap, the file's top row last. The whole file is
// read into memory first; a file that ends early decodes as if complete.
class Bitmap_loader_jpg {
public:
    // From the stream's current position; 1 on success, 0 on failure, with
    // `reason` then saying why (libjpeg's own message where it has one).
    template <class Interface>
    static int load(system::Reader_stream<Interface>& stream, Bitmap& bitmap,
                    const Bitmap_size_limit& limit = Bitmap_size_limit(), std::string* reason = nullptr) {
        if (stream.stream == nullptr) return 0;
        return load_stream(*stream.stream, bitmap, limit, reason);
    }
    static int load_stream(std::istream& stream, Bitmap& bitmap, const Bitmap_size_limit& limit = Bitmap_size_limit(),
                           std::string* reason = nullptr);

    // The memory source's callbacks.
    static void dummy_memory(jpeg_decompress_struct* info);
    static int fill_memory_buffer(jpeg_decompress_struct* info);
    static void skip_memory_data(jpeg_decompress_struct* info, long count);
};

}  // namespace zlt::graphics
