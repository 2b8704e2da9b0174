/*
 * Decodes a JPEG held in memory into four-byte pixels, bottom row first. The load runs in phases
 * that share one reader struct: header, size check, start, rows. Library errors come back by
 * longjmp, so each phase that calls into the decoder sets its own jump point and turns an error
 * into false. The caller keeps the objects with destructors outside those phases, and success and
 * failure both leave through the same cleanup.
 */
#include "graphics/bitmap_loader_jpg.h"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <type_traits>
#include <vector>

#include "graphics/bitmap_size_limit.h"
#include "system/fstream_utility.h"

namespace zlt::graphics {

// The header declares the callbacks without jpeglib.h and so spells int where the library's
// function pointer says boolean; the assignment in read_header needs the two to be one type.
static_assert(std::is_same<boolean, int>::value, "fill_memory_buffer is declared returning int");

namespace {

struct Jpeg_error {
    // Must stay first: error_exit casts the library's pointer to this member back to the whole
    // struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
    // The library's message of the error that ended the decoding.
    char message[JMSG_LENGTH_MAX];
};

struct Memory_source {
    // Must stay first, as fill_memory_buffer casts info->src back to Memory_source.
    jpeg_source_mgr manager;
    JOCTET* spare;
};

// Plain data only, so a longjmp out of the library skips no destructor.
struct Jpeg_reader {
    jpeg_decompress_struct info;
    Jpeg_error error;
    // Tells the cleanup whether there is a decompressor to destroy.
    bool created;
};

void error_exit(j_common_ptr info) {
    Jpeg_error* error = reinterpret_cast<Jpeg_error*>(info->err);
    (*info->err->format_message)(info, error->message);
    // The library does not expect this handler to return. The jump lands in the phase now running;
    // a jump point left by a phase that has returned would be invalid.
    longjmp(error->jump, 1);
}

bool read_header(Jpeg_reader& r, const unsigned char* data, size_t size) {
    if (setjmp(r.error.jump)) return false;
    // Set first: destroying a half-made decompressor is safe, leaking it is not.
    r.created = true;
    jpeg_create_decompress(&r.info);
    // Memory from the permanent pool lives until jpeg_destroy_decompress, so neither the source
    // nor its spare bytes are freed by hand.
    Memory_source* source = static_cast<Memory_source*>(
        (*r.info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&r.info), JPOOL_PERMANENT, sizeof(Memory_source)));
    source->spare = static_cast<JOCTET*>(
        (*r.info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&r.info), JPOOL_PERMANENT, 2 * sizeof(JOCTET)));
    source->manager.init_source = &Bitmap_loader_jpg::dummy_memory;
    source->manager.fill_input_buffer = &Bitmap_loader_jpg::fill_memory_buffer;
    source->manager.skip_input_data = &Bitmap_loader_jpg::skip_memory_data;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &Bitmap_loader_jpg::dummy_memory;
    // The bytes are not copied, so data must outlive all decoding.
    source->manager.next_input_byte = data;
    source->manager.bytes_in_buffer = size;
    r.info.src = &source->manager;
    jpeg_read_header(&r.info, TRUE);
    return true;
}

bool start(Jpeg_reader& r) {
    if (setjmp(r.error.jump)) return false;
    // Grey widens to RGB in the library; CMYK is converted here.
    const J_COLOR_SPACE in = r.info.jpeg_color_space;
    // Has to be chosen after the header is read and before decompression starts, which fixes the
    // output layout.
    r.info.out_color_space = in == JCS_CMYK || in == JCS_YCCK ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&r.info);
    return true;
}

// Rows go bottom up; each is read into the start of its bitmap row and
// widened in place from the last pixel backwards.
bool read_rows(Jpeg_reader& r, unsigned char* pixels) {
    if (setjmp(r.error.jump)) return false;
    const JDIMENSION w = r.info.output_width;
    const JDIMENSION h = r.info.output_height;
    const bool cmyk = r.info.output_components == 4;
    for (JDIMENSION i = 0; i < h; ++i) {
        // With w = 2 and h = 3, file row 0 starts at byte 16 and file row 2 at byte 0.
        unsigned char* row = pixels + static_cast<size_t>(h - 1 - i) * w * 4;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&r.info, rows, 1) != 1) return false;
        if (cmyk) {
            // Adobe writes inverted CMYK, so full ink reads as 0.
            for (JDIMENSION x = 0; x < w; ++x) {
                unsigned char* p = row + 4 * static_cast<size_t>(x);
                const unsigned k = p[3];
                // Inverted samples measure the light left, so colour and black multiply: 200 with
                // k = 128 gives 200 * 128 / 255 = 100.
                p[0] = static_cast<unsigned char>(p[0] * k / 255);
                p[1] = static_cast<unsigned char>(p[1] * k / 255);
                p[2] = static_cast<unsigned char>(p[2] * k / 255);
                p[3] = 255;
            }
        } else {
            // Going forwards, pixel 0's alpha would land on byte 3, the red of pixel 1, before it
            // was read. The three locals are needed as well: pixel 1 is read from bytes 3 to 5 and
            // written to 4 to 7.
            for (JDIMENSION x = w; x-- > 0;) {
                const unsigned char red = row[3 * static_cast<size_t>(x)];
                const unsigned char green = row[3 * static_cast<size_t>(x) + 1];
                const unsigned char blue = row[3 * static_cast<size_t>(x) + 2];
                unsigned char* p = row + 4 * static_cast<size_t>(x);
                p[0] = red;
                p[1] = green;
                p[2] = blue;
                p[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&r.info);
    return true;
}

}  // namespace

void Bitmap_loader_jpg::dummy_memory(jpeg_decompress_struct* info) { (void)info; }

int Bitmap_loader_jpg::fill_memory_buffer(jpeg_decompress_struct* info) {
    Memory_source* source = reinterpret_cast<Memory_source*>(info->src);
    // An early end of the data reads as an end-of-image marker.
    source->spare[0] = 0xFF;
    source->spare[1] = JPEG_EOI;
    source->manager.next_input_byte = source->spare;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void Bitmap_loader_jpg::skip_memory_data(jpeg_decompress_struct* info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    // Skipping 10 bytes with 4 left uses up those 4; the next read then finds the buffer empty and
    // gets the end marker from fill_memory_buffer.
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

int Bitmap_loader_jpg::load_stream(std::istream& stream, Bitmap& bitmap, const Bitmap_size_limit& limit,
                                   std::string* reason) {
    const int64_t size = system::FStream_utility::get_file_size(stream);
    const int64_t position = static_cast<int64_t>(stream.tellg());
    // A failed tellg gives -1 and is refused here too, so the subtraction below is at least 1.
    if (size <= 0 || position < 0 || position >= size) return Bitmap::failed(reason, "an empty file");
    std::vector<unsigned char> data(static_cast<size_t>(size - position));
    stream.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (static_cast<size_t>(stream.gcount()) != data.size()) return Bitmap::failed(reason, "the file cannot be read");

    Jpeg_reader r = {};
    r.info.err = jpeg_std_error(&r.error.manager);
    // Comes after jpeg_std_error, which fills in the whole manager, including a default error_exit
    // that ends the process.
    r.error.manager.error_exit = &error_exit;
    int result = 0;
    // Set where the library has no message of its own.
    std::string why;
    do {
        if (!read_header(r, data.data(), data.size())) break;
        // Before the decompressor sizes its buffers.
        if (!limit.admits(r.info.image_width, r.info.image_height, "Bitmap_loader_jpg", "graphics/bitmap_loader_jpg",
                          __LINE__, why))
            break;
        if (!start(r)) break;
        const int components = r.info.output_components;
        if (components != 3 && components != 4) {
            why = std::to_string(components) + " colour components";
            break;
        }
        // The bitmap gets four bytes a pixel even when rows arrive with three, the room read_rows
        // needs to widen in place.
        if (r.info.output_width == 0 || r.info.output_height == 0 ||
            r.info.output_width > static_cast<JDIMENSION>(limit.get_side()) ||
            r.info.output_height > static_cast<JDIMENSION>(limit.get_side()) ||
            !bitmap.allocate(1, static_cast<int32_t>(r.info.output_width),
                             static_cast<int32_t>(r.info.output_height))) {
            why = Bitmap::size_text(r.info.output_width, r.info.output_height, ", outside the size limits");
            break;
        }
        if (!read_rows(r, bitmap.pixels.data())) break;
        result = 1;
    } while (false);
    // If the library left no message either, as when a scanline is not delivered, the text stays
    // empty and Bitmap::failed supplies its default.
    if (result == 0 && why.empty()) why = r.error.message;
    if (r.created) jpeg_destroy_decompress(&r.info);
    if (result == 0) {
        // Drops rows already decoded, so a failed load never leaves a partial picture.
        bitmap.reset();
        return Bitmap::failed(reason, why);
    }
    return result;
}

}  // namespace zlt::graphics
