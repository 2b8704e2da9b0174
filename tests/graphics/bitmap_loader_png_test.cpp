/*
 * Checks Bitmap_loader_png against hand-written pixels, libpng's simplified reader and
 * ImageMagick. Small pictures are built with write_png, larger sets come from the corpus
 * directories, and all but one test pass the bytes through load_bytes to load_stream. Expected
 * pixels are RGBA with the bottom row first, so references have to be brought into that order.
 * Files compared pixel by pixel with another decoder first go through without_colour_space, so
 * that no side applies a gamma or a profile. Tests that walk a directory also demand a minimum
 * number of files, because an empty one would pass without checking anything.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/bitmap_loader_png.h"
#include "graphics/support/image_writer.h"
#include "graphics/support/imagemagick_reference.h"
#include "support/test_support.h"
#include "system/local_file.h"

using zlt::graphics::Bitmap;
using zlt::graphics::Bitmap_loader_png;
using zlt::test::Png_picture;

namespace {

// Gives 1 for a decoded image and 0 for a refused one; the bitmap must not depend on the stream,
// which ends with this call.
int load_bytes(const std::string& bytes, Bitmap& bitmap) {
    std::istringstream stream(bytes);
    return Bitmap_loader_png::load_stream(stream, bitmap);
}

// Lets tests write bytes as plain numbers. A value beyond 255 would silently keep only its low
// eight bits.
std::vector<unsigned char> bytes_of(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

// A picture of the given rows (top first), as wide as width pixels.
Png_picture picture_of(int color_type, int bit_depth, uint32_t width, std::vector<std::vector<unsigned char>> rows,
                       std::vector<unsigned char> palette = {}, std::vector<unsigned char> transparency = {},
                       int grey_key = -1) {
    Png_picture picture;
    picture.width = width;
    // The height is taken before rows is moved from below; after the move the count would no
    // longer be reliable. Rows are packed as PNG stores them, so below 8 bits one byte holds
    // several pixels.
    picture.height = static_cast<uint32_t>(rows.size());
    picture.color_type = color_type;
    picture.bit_depth = bit_depth;
    picture.rows = std::move(rows);
    picture.palette = std::move(palette);
    picture.transparency = std::move(transparency);
    picture.grey_key = grey_key;
    return picture;
}

// A loaded bitmap is whole: format 1 and four bytes for every pixel.
void expect_consistent(const Bitmap& bitmap) {
    EXPECT_EQ(bitmap.format, 1);
    // A positive size is checked as well, since a bitmap of 0 by 0 with no pixels would satisfy
    // the byte count.
    EXPECT_GT(bitmap.width, 0);
    EXPECT_GT(bitmap.height, 0);
    EXPECT_EQ(bitmap.pixels.size(), static_cast<size_t>(bitmap.width) * bitmap.height * 4);
}

std::vector<std::string> files_in(const std::string& directory, const std::string& extension) {
    std::vector<std::string> out;
    // Looks at this directory only, not below it, which is why the interlaced files have to be
    // listed by a call of their own. The extension must match exactly, dot and case included.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == extension) out.push_back(entry.path().string());
    // A directory is walked in no defined order; sorting makes the runs and their failure output
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// The file without its colour-space chunks: the decoder ignores them, while
// libpng's simplified reader would convert gamma 1.0 images to sRGB.
std::string without_colour_space(const std::string& file) {
    // The 8-byte signature is kept as it is; the chunks start right after it.
    std::string out = file.substr(0, 8);
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length 4, type 4, checksum 4. Fewer bytes than that
    // at the end cannot be a chunk and are dropped.
    while (at + 12 <= file.size()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data()) + at;
        // The length is big-endian and counts the data only. Bytes 0, 0, 0, 13 give 13 for the
        // header chunk, so the next chunk starts at 8 + 12 + 13 = 33. Widening to size_t before
        // the shift keeps a high first byte out of the sign bit of an int.
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        const std::string type = file.substr(at + 4, 4);
        // Chunks are copied whole with their checksum. As each checksum covers only its own chunk,
        // leaving out others needs no recalculation.
        if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP") out += file.substr(at, 12 + length);
        at += 12 + length;
    }
    return out;
}

}  // namespace

TEST(Bitmap_loader_png, true_colour_with_alpha_is_stored_bottom_row_first) {
    Png_picture picture;
    picture.width = picture.height = 2;
    // Four different colours, so that a swap of rows, columns or channels changes the result: red
    // and green on top, blue and white below.
    picture.rows = {bytes_of({255, 0, 0, 255, 0, 255, 0, 255}), bytes_of({0, 0, 255, 255, 255, 255, 255, 255})};
    Bitmap bitmap;
    ASSERT_EQ(load_bytes(zlt::test::write_png(picture), bitmap), 1);
    EXPECT_EQ(bitmap.format, 1);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    // The blue and white row comes first; within a row the order stays left to right.
    EXPECT_EQ(bitmap.pixels, bytes_of({0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(Bitmap_loader_png, reads_from_a_local_file_reader) {
    Png_picture picture;
    picture.width = 1;
    picture.height = 1;
    picture.rows = {bytes_of({1, 2, 3, 4})};
    zlt::test::write_file("image.png", zlt::test::write_png(picture));
    // The only test that uses load with a Reader, the way in for files on disk. The four different
    // byte values would show a swapped channel.
    zlt::system::Local_file file;
    zlt::system::Local_file::Reader reader;
    ASSERT_TRUE(file.get_reader_stream("image.png", reader));
    Bitmap bitmap;
    ASSERT_EQ(Bitmap_loader_png::load(reader, bitmap), 1);
    EXPECT_EQ(bitmap.pixels, bytes_of({1, 2, 3, 4}));
}

TEST(Bitmap_loader_png, colour_types_and_depths) {
    struct Case {
        const char* name;
        Png_picture picture;
        std::vector<unsigned char> expected;  // bottom row first
    };
    // In the 2-bit cases 0xE4 is 11 10 01 00, thus 3, 2, 1, 0, and the top bits of 0x80 give the
    // fifth pixel, 2. Grey samples of 2 bits are multiplied by 85, so 2 becomes 170. The short
    // transparency chunk covers only index 0, and the other entries stay opaque. In the 16-bit
    // grey case 0x1234 and 0x1235 both shrink to 0x12, yet only the first equals the key, so the
    // comparison must come before the low byte is dropped.
    const Case cases[] = {
        {"16-bit true colour keeps the high bytes",
         picture_of(2, 16, 2, {bytes_of({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04})}),
         bytes_of({0x12, 0x56, 0x9A, 255, 0xDE, 0x01, 0x03, 255})},
        {"16-bit true colour with alpha keeps the high bytes",
         picture_of(6, 16, 1, {bytes_of({0xA0, 1, 0xB0, 2, 0xC0, 3, 0xD0, 4})}), bytes_of({0xA0, 0xB0, 0xC0, 0xD0})},
        {"8-bit true colour is opaque", picture_of(2, 8, 1, {bytes_of({10, 20, 30}), bytes_of({40, 50, 60})}),
         bytes_of({40, 50, 60, 255, 10, 20, 30, 255})},
        {"palette with a short transparency chunk",
         picture_of(3, 8, 3, {bytes_of({0, 1, 2})}, bytes_of({255, 0, 0, 0, 255, 0, 0, 0, 255}), bytes_of({128})),
         bytes_of({255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255})},
        // indices 3, 2, 1, 0, 2
        {"2-bit palette indices, leftmost pixel in the high bits",
         picture_of(3, 2, 5, {bytes_of({0xE4, 0x80})}, bytes_of({0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30})),
         bytes_of({30, 30, 30, 255, 20, 20, 20, 255, 10, 10, 10, 255, 0, 0, 0, 255, 20, 20, 20, 255})},
        {"8-bit grey is opaque grey", picture_of(0, 8, 2, {bytes_of({200, 100})}),
         bytes_of({200, 200, 200, 255, 100, 100, 100, 255})},
        // samples 3, 2, 1, 0, 2; 1 is transparent
        {"2-bit grey stretches to 0..255, its transparent sample clear",
         picture_of(0, 2, 5, {bytes_of({0xE4, 0x80})}, {}, {}, 1),
         bytes_of({255, 255, 255, 255, 170, 170, 170, 255, 85, 85, 85, 0, 0, 0, 0, 255, 170, 170, 170, 255})},
        {"16-bit grey keeps the high byte; the whole sample decides transparency",
         picture_of(0, 16, 2, {bytes_of({0x12, 0x34, 0x12, 0x35})}, {}, {}, 0x1234),
         bytes_of({0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255})},
        {"8-bit grey with alpha", picture_of(4, 8, 2, {bytes_of({30, 40, 250, 0})}),
         bytes_of({30, 30, 30, 40, 250, 250, 250, 0})},
        {"16-bit grey with alpha keeps the high bytes", picture_of(4, 16, 2, {bytes_of({30, 1, 40, 2, 250, 3, 0, 4})}),
         bytes_of({30, 30, 30, 40, 250, 250, 250, 0})},
    };
    for (const Case& c : cases) {
        Bitmap bitmap;
        const std::string file = zlt::test::write_png(c.picture);
        // Tells a failure of the writer from one of the loader.
        ASSERT_FALSE(file.empty()) << c.name;
        ASSERT_EQ(load_bytes(file, bitmap), 1) << c.name;
        EXPECT_EQ(bitmap.width, static_cast<int32_t>(c.picture.width)) << c.name;
        // Compares the length too, so a wrong height shows here without a check of its own.
        EXPECT_EQ(bitmap.pixels, c.expected) << c.name;
    }
}

TEST(Bitmap_loader_png, every_pngsuite_image_decodes) {
    const std::vector<std::string> files = files_in(zlt::test::corpus_dir() + "/pngsuite", ".png");
    ASSERT_GT(files.size(), 40u);
    for (const std::string& path : files) {
        Bitmap bitmap;
        ASSERT_EQ(load_bytes(zlt::test::read_file(path), bitmap), 1) << path;
        expect_consistent(bitmap);
        // The structure must be zeroed and carry the version before libpng will accept it. Only
        // the header is read, as the test needs just the size.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
        // Non-fatal checks, so that the release below is reached even when a size differs.
        EXPECT_EQ(static_cast<uint32_t>(bitmap.width), image.width) << path;
        EXPECT_EQ(static_cast<uint32_t>(bitmap.height), image.height) << path;
        // Needed because the read is never finished; png_image_finish_read would have released the
        // state itself.
        png_image_free(&image);
    }
}

// Where the decoder's rules and libpng's simplified reader agree (8-bit
// colour and palette images, palette transparency), the pixels must match.
TEST(Bitmap_loader_png, pixels_match_the_simplified_reader_of_libpng) {
    // A chosen list and not the whole directory: for 16-bit and grey files the two readers need
    // not give the same bytes.
    const char* names[] = {"basn2c08.png", "basn3p08.png", "basn3p04.png", "basn3p02.png", "basn3p01.png",
                           "basn6a08.png", "ftbbn3p08.png", "ftp1n3p08.png", "ibasn6a08.png", "ibasn3p08.png"};
    for (const char* name : names) {
        const std::string file = without_colour_space(zlt::test::read_file(zlt::test::corpus_dir() + "/pngsuite/" + name));
        Bitmap bitmap;
        ASSERT_EQ(load_bytes(file, bitmap), 1) << name;
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_memory(&image, file.data(), file.size()), 0) << name;
        // Has to be set after the header read, which fills in the file's own format, and before
        // the size and stride macros, which work from this field. RGBA makes it four bytes a
        // pixel.
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> reference(PNG_IMAGE_SIZE(image));
        // A negative stride gives the rows bottom up, as the bitmap holds them.
        const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
        // The buffer is passed by its start even with a negative stride; for an image 32 pixels
        // wide the stride is -128. No background is needed because alpha is kept, and no colour
        // map because the output is not indexed. The call also releases the image's state.
        ASSERT_NE(png_image_finish_read(&image, nullptr, reference.data(), stride, nullptr), 0) << name;
        EXPECT_EQ(bitmap.pixels, reference) << name;
    }
}

// Every grey and grey-with-alpha file of the suite, interlaced ones too,
// pixel for pixel as ImageMagick reads it. Colour-space chunks are dropped
// for both, since the decoder applies none.
TEST(Bitmap_loader_png, grey_files_match_imagemagick) {
    // The package list installs it: a missing one is a broken set-up, not a pass.
    ASSERT_TRUE(zlt::test::imagemagick_available()) << "ImageMagick's convert cannot be run\n"
                                                     << zlt::test::read_file("convert.log");
    std::vector<std::string> files = files_in(zlt::test::corpus_dir() + "/pngsuite", ".png");
    // The interlaced copies lie in a subdirectory, which the first listing does not enter.
    for (const std::string& path : files_in(zlt::test::corpus_dir() + "/pngsuite/interlaced", ".png"))
        files.push_back(path);
    // Counts the files that pass the filter below, so that a filter which skips everything cannot
    // let the test succeed.
    int compared = 0;
    for (const std::string& path : files) {
        const std::string file = without_colour_space(zlt::test::read_file(path));
        ASSERT_GT(file.size(), 26u) << path;
        // Byte 25 is the colour type: signature 8, chunk length 4, chunk type 4, width 4, height 4
        // and bit depth 1 come before it. The size check above keeps the index inside the file.
        const int colour_type = static_cast<unsigned char>(file[25]);
        // Colour type 0 is grey and 4 is grey with alpha.
        if (colour_type != 0 && colour_type != 4) continue;
        ++compared;
        // ImageMagick reads from disk, so the stripped bytes are written out for it; given the
        // original path it would see the colour-space chunks.
        zlt::test::write_file("reference.png", file);
        Bitmap bitmap;
        ASSERT_EQ(load_bytes(file, bitmap), 1) << path;
        std::vector<unsigned char> reference;
        ASSERT_TRUE(zlt::test::imagemagick_pixels("reference.png", {}, bitmap.width, bitmap.height, reference))
            << path << "\n" << zlt::test::read_file("convert.log");
        // PNG is lossless, so no tolerance is given, unlike in the JPEG comparison.
        EXPECT_EQ(bitmap.pixels, reference) << path;
    }
    // basn0g01 to 16, basn4a08 and 16, the tRNS and filter files, and their interlaced copies.
    EXPECT_GE(compared, 24);
}

TEST(Bitmap_loader_png, crasher_files_are_refused_or_decoded_whole) {
    const std::vector<std::string> files = files_in(zlt::test::corpus_dir() + "/png-crashers", ".png");
    ASSERT_GT(files.size(), 10u);
    for (const std::string& path : files) {
        // A new bitmap for each file, so the emptiness check cannot see pixels of an earlier
        // success.
        Bitmap bitmap;
        // Both outcomes pass, but nothing in between: success needs a complete buffer, refusal an
        // empty one.
        if (load_bytes(zlt::test::read_file(path), bitmap) == 1) expect_consistent(bitmap);
        else EXPECT_TRUE(bitmap.pixels.empty()) << path;
    }
}

TEST(Bitmap_loader_png, truncated_and_bit_flipped_files_never_crash) {
    const char* names[] = {"basn6a16.png", "basn3p02.png", "ibasn2c08.png", "ftbwn3p08.png"};
    // A fixed seed makes the damage the same on each run.
    std::mt19937 random(12345);
    for (const char* name : names) {
        const std::string file = zlt::test::read_file(zlt::test::corpus_dir() + "/pngsuite/" + name);
        ASSERT_FALSE(file.empty());
        // About forty lengths a file, from 0 up to but never including the full size, so each one
        // is truly cut. The added 1 keeps the step above zero.
        for (size_t length = 0; length < file.size(); length += 1 + file.size() / 40) {
            Bitmap bitmap;
            // A PNG cut short is a short read: refused.
            EXPECT_EQ(load_bytes(file.substr(0, length), bitmap), 0) << name << " cut at " << length;
            EXPECT_TRUE(bitmap.pixels.empty());
        }
        for (int round = 0; round < 200; ++round) {
            std::string damaged = file;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
            Bitmap bitmap;
            // Flipped bits may cancel out or land where they do no harm, so the result is left
            // open; only the shape of a loaded bitmap is checked.
            if (load_bytes(damaged, bitmap) == 1) expect_consistent(bitmap);
        }
    }
}

TEST(Bitmap_loader_png, images_beyond_the_side_limit_are_refused_with_a_log_line) {
    Png_picture wide;
    wide.width = 16385;
    wide.height = 1;
    wide.color_type = 0;
    // One byte for each pixel, as the picture is 8-bit grey; the row has to be as long as the
    // stated width.
    wide.rows = {std::vector<unsigned char>(16385, 7)};
    Bitmap bitmap;
    EXPECT_EQ(load_bytes(zlt::test::write_png(wide), bitmap), 0);
    EXPECT_TRUE(bitmap.pixels.empty());
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Bitmap_loader_png: refused an image of 16385 x 1 pixels"),
              std::string::npos);

    // The other side of the boundary: 16384 must still load. Width and row are changed together to
    // stay in step, and the rest is copied from the refused picture. The same bitmap is used
    // again, so a refusal must not spoil a later load.
    Png_picture widest = wide;
    widest.width = 16384;
    widest.rows = {std::vector<unsigned char>(16384, 7)};
    EXPECT_EQ(load_bytes(zlt::test::write_png(widest), bitmap), 1);
    EXPECT_EQ(bitmap.width, 16384);
}

TEST(Bitmap_loader_png, not_a_png_is_refused) {
    Bitmap bitmap;
    EXPECT_EQ(load_bytes("", bitmap), 0);
    // Longer than the 8-byte PNG signature, so it is refused for its content, while the empty
    // string is refused for its length.
    EXPECT_EQ(load_bytes("GIF89a and more bytes than a header", bitmap), 0);
}
