#include "graphics/bitmap_loader_png.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "graphics/bitmap_size_limit.h"

namespace zlt::graphics {

namespace {

// Everything a libpng error may jump across: plain data only, so that no
// destructor is skipped. Each phase below sets its own jump point.
struct Png_reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = 0;
    size_t row_bytes = 0;
    // The grey sample that the transparency chunk marks transparent, or -1.
    long grey_key = -1;
};

// libpng's message, kept for the caller, then back to the phase's jump
// point. Nothing here has a destructor that the jump would skip.
void on_error(png_structp png, png_const_charp message) {
    std::string* kept = static_cast<std::string*>(png_get_error_ptr(png));
    if (kept != nullptr && kept->empty() && message != nullptr) kept->assign(message);
    png_longjmp(png, 1);
}

bool read_header(Png_reader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bit_depth, &r.color_type, &r.interlace, nullptr,
                 nullptr);
    return true;
}

// 256 entries of red, green, blue, alpha; entries past the palette stay 0.
bool read_palette(Png_reader& r, unsigned char* table) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_colorp palette = nullptr;
    int palette_count = 0;
    png_get_PLTE(r.png, r.info, &palette, &palette_count);
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    png_color_16p alpha_color = nullptr;
    const bool has_alpha = png_get_tRNS(r.png, r.info, &alpha, &alpha_count, &alpha_color) != 0 && alpha;
    if (palette == nullptr) palette_count = 0;
    if (palette_count > 256) palette_count = 256;
    for (int i = 0; i < palette_count; ++i) {
        table[4 * i] = palette[i].red;
        table[4 * i + 1] = palette[i].green;
        table[4 * i + 2] = palette[i].blue;
        table[4 * i + 3] = has_alpha && i < alpha_count ? alpha[i] : 255;
    }
    return true;
}

void read_grey_key(Png_reader& r) {
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(r.png, r.info, &alpha, &alpha_count, &key) != 0 && key != nullptr) r.grey_key = key->gray;
}

bool prepare(Png_reader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_bgr(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    r.row_bytes = png_get_rowbytes(r.png, r.info);
    return true;
}

bool read_rows(Png_reader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

// Bytes a work row needs for the conversion below; 0 when none is done.
size_t needed_row_bytes(const Png_reader& r) {
    const size_t w = r.width;
    switch (r.color_type) {
        case 6: return w * (r.bit_depth == 16 ? 8 : 4);
        case 2: return w * (r.bit_depth == 16 ? 6 : 3);
        case 4: return w * (r.bit_depth == 16 ? 4 : 2);
        case 0:
        case 3: return (w * static_cast<size_t>(r.bit_depth) + 7) / 8;
        default: return 0;
    }
}

// Sample x of a row packed at 1, 2 or 4 bits, the leftmost in the highest bits.
unsigned packed_sample(const unsigned char* in, png_uint_32 x, int depth) {
    const int per_byte = 8 / depth;
    const unsigned shift = static_cast<unsigned>(8 - depth * (1 + static_cast<int>(x % per_byte)));
    return (in[x / per_byte] >> shift) & ((1u << depth) - 1);
}

// Grey becomes equal red, green and blue: samples below 8 bits stretched to
// 0..255, 16-bit ones by their high byte as for colour. Alpha is the
// sample's own (type 4) or 0 where the transparency chunk names the sample.
void convert_grey_row(const Png_reader& r, const unsigned char* in, unsigned char* out) {
    const int depth = r.bit_depth;
    for (png_uint_32 x = 0; x < r.width; ++x, out += 4) {
        unsigned char grey = 0;
        unsigned char alpha = 255;
        if (r.color_type == 4) {
            const size_t step = depth == 16 ? 4 : 2;
            grey = in[x * step];
            alpha = in[x * step + step / 2];
        } else {
            unsigned sample = 0;
            if (depth == 16) {
                sample = (static_cast<unsigned>(in[2 * x]) << 8) | in[2 * x + 1];
                grey = in[2 * x];
            } else if (depth == 8) {
                sample = in[x];
                grey = in[x];
            } else {
                sample = packed_sample(in, x, depth);
                grey = static_cast<unsigned char>(sample * 255 / ((1u << depth) - 1));
            }
            if (static_cast<long>(sample) == r.grey_key) alpha = 0;
        }
        out[0] = grey;
        out[1] = grey;
        out[2] = grey;
        out[3] = alpha;
    }
}

void convert_row(const Png_reader& r, const unsigned char* in, unsigned char* out, const unsigned char* table) {
    const png_uint_32 w = r.width;
    if (r.color_type == 6 && r.bit_depth == 8) {
        for (png_uint_32 x = 0; x < w; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    } else if (r.color_type == 6 && r.bit_depth == 16) {
        for (png_uint_32 x = 0; x < w; ++x, in += 8, out += 4) {
            out[0] = in[4];
            out[1] = in[2];
            out[2] = in[0];
            out[3] = in[6];
        }
    } else if (r.color_type == 2 && r.bit_depth == 8) {
        for (png_uint_32 x = 0; x < w; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    } else if (r.color_type == 2 && r.bit_depth == 16) {
        for (png_uint_32 x = 0; x < w; ++x, in += 6, out += 4) {
            out[0] = in[4];
            out[1] = in[2];
            out[2] = in[0];
            out[3] = 255;
        }
    } else if (r.color_type == 3 && (r.bit_depth == 8 || r.bit_depth == 4 || r.bit_depth == 2 || r.bit_depth == 1)) {
        for (png_uint_32 x = 0; x < w; ++x, out += 4) {
            const unsigned index = r.bit_depth == 8 ? in[x] : packed_sample(in, x, r.bit_depth);
            const unsigned char* entry = table + 4 * index;
            out[0] = entry[0];
            out[1] = entry[1];
            out[2] = entry[2];
            out[3] = entry[3];
        }
    } else if (r.color_type == 0 || r.color_type == 4) {
        convert_grey_row(r, in, out);
    }
}

}  // namespace

void Bitmap_loader_png::read_png(png_struct_def* png, unsigned char* destination, size_t count) {
    std::istream* stream = static_cast<std::istream*>(png_get_io_ptr(png));
    if (stream == nullptr || count > static_cast<size_t>(PTRDIFF_MAX)) png_error(png, "read failed");
    stream->read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(count));
    if (static_cast<size_t>(stream->gcount()) != count) png_error(png, "unexpected end of file");
}

int Bitmap_loader_png::load_stream(std::istream& stream, Bitmap& bitmap, const Bitmap_size_limit& limit,
                                   std::string* reason) {
    std::string why;
    Png_reader r;
    // The version libpng was built with, so any installed 1.6 accepts it.
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, &on_error, nullptr);
    if (r.png != nullptr) r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        return Bitmap::failed(reason, "the PNG decoder cannot start");
    }
    // The sizes are judged below, with a line of their own: libpng's
    // limits would refuse an image silently.
    png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Ancillary chunks but tRNS are never used: skip them unread rather
    // than buffer what a damaged length announces.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(r.png, 8000000);
    png_set_read_fn(r.png, &stream, &Bitmap_loader_png::read_png);

    int result = 0;
    unsigned char table[256 * 4] = {};
    std::vector<unsigned char> work;
    std::vector<png_bytep> rows;
    do {
        if (!read_header(r)) break;
        // Nothing of the image is allocated yet.
        if (!limit.admits(r.width, r.height, "Bitmap_loader_png", "graphics/bitmap_loader_png", __LINE__, why))
            break;
        if (r.color_type == 3 && !read_palette(r, table)) break;
        if (r.color_type == 0) read_grey_key(r);
        if (r.color_type != 2 && r.color_type != 3 && r.color_type != 6) {
            const int d = r.bit_depth;
            if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) {
                why = "bit depth " + std::to_string(d);
                break;
            }
        }
        if (!prepare(r)) break;
        size_t work_bytes = 0;
        if (r.row_bytes < needed_row_bytes(r) || !Bitmap::byte_count(r.row_bytes, r.height, 1, work_bytes) ||
            !bitmap.allocate(1, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height))) {
            why = Bitmap::size_text(r.width, r.height, ", too large for memory");
            break;
        }
        work.assign(work_bytes, 0);
        rows.resize(r.height);
        for (png_uint_32 row = 0; row < r.height; ++row)
            rows[row] = work.data() + static_cast<size_t>(r.height - 1 - row) * r.row_bytes;
        if (!read_rows(r, rows.data())) break;
        result = 1;
    } while (false);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    if (result == 0) {
        bitmap.reset();
        return Bitmap::failed(reason, why);
    }
    if (needed_row_bytes(r) != 0) {
        const size_t out_row = static_cast<size_t>(r.width) * 4;
        for (png_uint_32 k = 0; k < r.height; ++k)
            convert_row(r, work.data() + static_cast<size_t>(k) * r.row_bytes, bitmap.pixels.data() + k * out_row,
                        table);
    }
    return 1;
}

}  // namespace zlt::graphics
