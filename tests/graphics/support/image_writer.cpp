/*
 * Encodes test pictures in memory with libpng and libjpeg, and lays out TGA headers by hand. The
 * grey pictures and the header-only files all go through write_png or write_jpeg. For a
 * header-only file a tiny real picture is encoded, the sizes in its bytes are overwritten, and the
 * file is cut where the image data would begin and filled up with other bytes, so the claimed size
 * costs no memory.
 */
#include "graphics/support/image_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

namespace zlt::test {

namespace {

// libpng calls this for each piece of output; the io pointer is the string given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, size_t count) {
    std::string* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), count);
}

// Given no flush function, libpng would use its own, which treats the io pointer as a FILE, and
// here it is a string.
void no_flush(png_structp) {}

}  // namespace

std::string write_png(const Png_picture& picture) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so a picture it rejects comes out as
    // an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, &append, &no_flush);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Bytes left over after the last full triple are dropped: 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < picture.palette.size(); i += 3)
        palette.push_back({picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(picture.transparency.data()),
                     static_cast<int>(picture.transparency.size()), nullptr);
    png_color_16 key = {};
    key.gray = static_cast<png_uint_16>(picture.grey_key);
    // 0 is a valid key (black), so only a negative value means none.
    if (picture.grey_key >= 0) png_set_tRNS(png, info, nullptr, 0, &key);
    // This writes the chunks that precede the image data, so the palette and transparency have to
    // be set before it.
    png_write_info(png, info);
    for (const std::vector<unsigned char>& row : picture.rows) png_write_row(png, const_cast<png_bytep>(row.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string write_jpeg(uint32_t width, uint32_t height, int components, const std::vector<unsigned char>& samples,
                       int quality, bool ycck) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager goes in before jpeg_create_compress, which may already need it to report
    // an error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first, and any other choice of colour
    // space or quality comes after.
    jpeg_set_defaults(&info);
    // With four components the library writes Adobe's marker, which tells readers the ink is inverted.
    if (ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and finds the next
        // row in the tightly packed samples.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size have their final values only after jpeg_finish_compress.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest was given a null buffer, so the library allocated one with malloc, and
    // destroying the compressor does not free it.
    free(buffer);
    return out;
}

namespace {

// Has no 0xFF byte, so a JPEG reader finds no marker in it.
const std::string not_image_data(64, '\xA5');

void put_big_endian(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * (count - 1 - i))) & 0xFF);
}

}  // namespace

std::string png_header_only(uint32_t width, uint32_t height) {
    Png_picture picture;
    picture.width = picture.height = 1;
    // One pixel in the default colour type 6 at 8 bits takes four bytes.
    picture.rows = {{0, 0, 0, 0}};
    std::string file = write_png(picture);
    // Signature, then IHDR: length, type, width, height, five bytes, CRC.
    put_big_endian(file, 16, width, 4);
    put_big_endian(file, 20, height, 4);
    // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, and must match the
    // new sizes or a decoder would reject the header.
    put_big_endian(file, 29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.data() + 12), 17)), 4);
    // The decoder reads up to the image data's chunk type.
    return file.substr(0, file.find("IDAT") + 4) + not_image_data;
}

std::string jpeg_header_only(uint32_t width, uint32_t height) {
    std::string file = write_jpeg(8, 8, 1, std::vector<unsigned char>(64, 128));
    // The frame header: marker, length, precision, height, width.
    const size_t frame = file.find("\xFF\xC0");
    // Two bytes of marker, two of length and one of precision put the height at 5 and the width at
    // 7.
    put_big_endian(file, frame + 5, height, 2);
    put_big_endian(file, frame + 7, width, 2);
    // Up to the end of the scan header, where the entropy-coded data begin.
    const size_t scan = file.find("\xFF\xDA");
    // The length is stored high byte first and counts its own two bytes but not the marker's,
    // hence the 2 added in the cut below.
    const size_t length = (static_cast<unsigned char>(file[scan + 2]) << 8) | static_cast<unsigned char>(file[scan + 3]);
    return file.substr(0, scan + 2 + length) + not_image_data;
}

std::string grey_png(uint32_t width, uint32_t height) {
    Png_picture picture;
    picture.width = width;
    picture.height = height;
    picture.rows.assign(height, std::vector<unsigned char>(width * 4, 0x80));
    return write_png(picture);
}

std::string grey_jpeg(uint32_t width, uint32_t height) {
    return write_jpeg(width, height, 3, std::vector<unsigned char>(width * height * 3, 0x80));
}

std::string tga_header(int id_length, int color_map_type, int image_type, int map_length, int map_entry_bits,
                       int width, int height, int depth) {
    // Fields not set here stay zero. Two-byte fields are stored low byte first: a width of 300
    // becomes 44, 1.
    unsigned char h[18] = {};
    h[0] = static_cast<unsigned char>(id_length);
    h[1] = static_cast<unsigned char>(color_map_type);
    h[2] = static_cast<unsigned char>(image_type);
    h[5] = static_cast<unsigned char>(map_length & 0xFF);
    h[6] = static_cast<unsigned char>(map_length >> 8);
    h[7] = static_cast<unsigned char>(map_entry_bits);
    h[12] = static_cast<unsigned char>(width & 0xFF);
    h[13] = static_cast<unsigned char>(width >> 8);
    h[14] = static_cast<unsigned char>(height & 0xFF);
    h[15] = static_cast<unsigned char>(height >> 8);
    h[16] = static_cast<unsigned char>(depth);
    return std::string(reinterpret_cast<const char*>(h), sizeof(h));
}

}  // namespace zlt::test
