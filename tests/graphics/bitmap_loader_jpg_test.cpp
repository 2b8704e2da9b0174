/*
 * Runs JPEG byte strings through Bitmap_loader_jpg::load_stream and checks the result code and the
 * Bitmap it fills. The bytes come from write_jpeg, from ImageMagick's convert or from the corpus
 * directory, and each test hands them over through load_bytes, where 1 means decoded and 0
 * refused. Expected pixels are known colours compared within a tolerance, ImageMagick's reading of
 * the same file, or a second encoding of the same picture. Damaged input only has to give a whole
 * bitmap when it loads. Some tests share made.jpg, convert.log and Log.txt in the working
 * directory, so made.jpg has to be written before it is read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap_loader_jpg.h"
#include "graphics/support/image_writer.h"
#include "graphics/support/imagemagick_reference.h"
#include "support/test_support.h"

using zlt::graphics::Bitmap;
using zlt::graphics::Bitmap_loader_jpg;

namespace {

// The stream lives only for this call, so the bitmap must hold its own pixels by the time the
// tests look at it.
int load_bytes(const std::string& bytes, Bitmap& bitmap) {
    std::istringstream stream(bytes);
    return Bitmap_loader_jpg::load_stream(stream, bitmap);
}

// Ties the buffer to the claimed size: 227 by 149 pixels need exactly 135292 bytes. The cast comes
// first so that the product is worked out in size_t and not in int, which matters for damaged
// files that claim large sides.
void expect_consistent(const Bitmap& bitmap) {
    EXPECT_EQ(bitmap.format, 1);
    EXPECT_EQ(bitmap.pixels.size(), static_cast<size_t>(bitmap.width) * bitmap.height * 4);
}

// 16 by 16: the top half red, the bottom half blue.
std::string red_over_blue() {
    // Samples go in top row first, three to a pixel, so a loader that kept this order would put
    // red at the start of its buffer.
    std::vector<unsigned char> samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            samples.push_back(y < 8 ? 255 : 0);
            samples.push_back(0);
            samples.push_back(y < 8 ? 0 : 255);
        }
    return zlt::test::write_jpeg(16, 16, 3, samples);
}

// JPEG is lossy, so a colour may be off by up to 23 a channel: 232 passes for 255, 231 does not.
// Alpha is not stored in the file and must be exactly 255.
bool near(const unsigned char* pixel, int r, int g, int b) {
    return std::abs(pixel[0] - r) < 24 && std::abs(pixel[1] - g) < 24 && std::abs(pixel[2] - b) < 24 && pixel[3] == 255;
}

std::string corpus(const char* name) { return zlt::test::read_file(zlt::test::corpus_dir() + "/jpeg/" + name); }

// Inverted CMYK samples of 24 by 16 pixels: every ink runs its own way, so
// no two channels agree.
std::vector<unsigned char> ink_samples() {
    // The steps keep the samples in range without wrapping in the cast: the first falls from 255
    // to 25, the second from 255 to 30, the third climbs from 40 to 230. The fourth wraps by its
    // own remainder: at x + 2y = 43 the 258 becomes 2 and the sample jumps back to 253.
    std::vector<unsigned char> samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            samples.push_back(static_cast<unsigned char>(255 - 10 * x));
            samples.push_back(static_cast<unsigned char>(255 - 15 * y));
            samples.push_back(static_cast<unsigned char>(40 + 5 * (x + y)));
            samples.push_back(static_cast<unsigned char>(255 - (6 * (x + 2 * y)) % 256));
        }
    return samples;
}

}  // namespace

TEST(Bitmap_loader_jpg, top_row_is_stored_last_and_alpha_is_opaque) {
    Bitmap bitmap;
    // A fatal check, because the pixel reads below index the buffer and need a successful load.
    ASSERT_EQ(load_bytes(red_over_blue(), bitmap), 1);
    EXPECT_EQ(bitmap.width, 16);
    EXPECT_EQ(bitmap.height, 16);
    expect_consistent(bitmap);
    EXPECT_TRUE(near(&bitmap.pixels[0], 0, 0, 255));                       // row 0: the bottom
    // Byte 1020 of 1024, the last pixel of the buffer. The vertical flip puts the picture's top
    // right corner there.
    EXPECT_TRUE(near(&bitmap.pixels[15 * 16 * 4 + 15 * 4], 255, 0, 0));    // row 15: the top
}

TEST(Bitmap_loader_jpg, grey_images_widen_to_grey_rgb) {
    std::vector<unsigned char> samples(8 * 8, 90);
    Bitmap bitmap;
    ASSERT_EQ(load_bytes(zlt::test::write_jpeg(8, 8, 1, samples), bitmap), 1);
    expect_consistent(bitmap);
    // Stops at the first bad pixel and prints its byte offset; carrying on would repeat the same
    // failure for up to 64 pixels.
    for (size_t i = 0; i < bitmap.pixels.size(); i += 4) ASSERT_TRUE(near(&bitmap.pixels[i], 90, 90, 90)) << i;
}

// Grey (one component), CMYK and YCCK (four, inverted as Adobe's are): the
// same picture as ImageMagick's. Both use the library's default transform,
// so they agree but for the rounding of the ink.
TEST(Bitmap_loader_jpg, grey_cmyk_and_ycck_files_match_imagemagick) {
    // The package list installs it: a missing one is a broken set-up, not a pass.
    ASSERT_TRUE(zlt::test::imagemagick_available()) << "ImageMagick's convert cannot be run\n"
                                                     << zlt::test::read_file("convert.log");
    // A case has one of two sources: arguments for convert, or ready bytes in file when make is
    // empty.
    struct Case {
        const char* name;
        std::vector<std::string> make;  // convert's arguments; none: `file`
        std::string file;
        int components;
    };
    const Case cases[] = {
        {"grey by ImageMagick", {"-size", "40x30", "radial-gradient:white-black", "-colorspace", "Gray"}, "", 1},
        {"CMYK by ImageMagick", {"-size", "40x30", "gradient:cyan-red", "-colorspace", "CMYK"}, "", 4},
        {"CMYK with black by ImageMagick", {"-size", "30x40", "gradient:yellow-navy", "-colorspace", "CMYK"}, "", 4},
        {"CMYK by libjpeg", {}, zlt::test::write_jpeg(24, 16, 4, ink_samples(), 95), 4},
        {"YCCK by libjpeg", {}, zlt::test::write_jpeg(24, 16, 4, ink_samples(), 95, true), 4},
    };
    for (const Case& c : cases) {
        if (c.make.empty()) {
            zlt::test::write_file("made.jpg", c.file);
        } else {
            // The arguments that make the picture come first and the output name last, as convert
            // expects. A failed run prints convert.log, which holds its messages.
            std::vector<std::string> command = {"convert"};
            command.insert(command.end(), c.make.begin(), c.make.end());
            command.insert(command.end(), {"-quality", "90", "made.jpg"});
            ASSERT_TRUE(zlt::test::run_program(command, "convert.log")) << c.name << zlt::test::read_file("convert.log");
        }
        // Both kinds of case are read back from disk, so the loader and ImageMagick decode the
        // very same bytes.
        const std::string file = zlt::test::read_file("made.jpg");
        // The components count of the start-of-frame header.
        const size_t frame = file.find("\xFF\xC0");
        ASSERT_NE(frame, std::string::npos) << c.name;
        // Nine bytes lead up to the count: marker 2, length 2, sample precision 1, height 2, width
        // 2. This proves that a CMYK case really has four components, since a three-component file
        // would leave the ink conversion untested.
        ASSERT_EQ(file[frame + 9], c.components) << c.name;
        Bitmap bitmap;
        ASSERT_EQ(load_bytes(file, bitmap), 1) << c.name;
        std::vector<unsigned char> reference;
        // The define asks ImageMagick for the accurate integer transform. With another one, the
        // rounding could differ by more than the single step allowed below.
        ASSERT_TRUE(zlt::test::imagemagick_pixels("made.jpg", {"-define", "jpeg:dct-method=islow"}, bitmap.width,
                                                  bitmap.height, reference))
            << c.name << zlt::test::read_file("convert.log");
        // Must hold before the loop, which indexes both buffers by the reference's length.
        ASSERT_EQ(bitmap.pixels.size(), reference.size()) << c.name;
        int worst = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            worst = std::max(worst, std::abs(bitmap.pixels[i] - reference[i]));
        // The largest difference over every byte, alpha included, so one bad pixel fails the case
        // where an average would hide it.
        EXPECT_LE(worst, 1) << c.name;
    }
}

TEST(Bitmap_loader_jpg, corpus_files_decode_or_are_refused_cleanly) {
    struct Case {
        const char* name;
        bool must_decode;
    };
    // Arithmetic coding and 12-bit samples may be missing from an 8-bit build.
    const Case cases[] = {{"testorig.jpg", true}, {"testimgint.jpg", true}, {"testimgari.jpg", false},
                          {"testorig12.jpg", false}};
    // Each file gets a fresh bitmap; otherwise a refused file would be judged by the pixels of the
    // one before it.
    for (const Case& c : cases) {
        Bitmap bitmap;
        const int result = load_bytes(corpus(c.name), bitmap);
        if (c.must_decode) {
            ASSERT_EQ(result, 1) << c.name;
        }
        if (result == 1) {
            EXPECT_EQ(bitmap.width, 227) << c.name;
            EXPECT_EQ(bitmap.height, 149) << c.name;
            expect_consistent(bitmap);
        } else {
            // A refusal must not leave a half-filled buffer behind.
            EXPECT_TRUE(bitmap.pixels.empty()) << c.name;
        }
    }
}

TEST(Bitmap_loader_jpg, progressive_and_baseline_copies_agree) {
    Bitmap baseline, progressive;
    ASSERT_EQ(load_bytes(corpus("testorig.jpg"), baseline), 1);
    ASSERT_EQ(load_bytes(corpus("testimgint.jpg"), progressive), 1);
    ASSERT_EQ(baseline.pixels.size(), progressive.pixels.size());
    long total = 0;
    // The bytes promote to int before the subtraction, so a negative difference is not wrapped.
    for (size_t i = 0; i < baseline.pixels.size(); ++i) total += std::abs(baseline.pixels[i] - progressive.pixels[i]);
    // The two encodings differ in rounding, so the mean is bounded and not each pixel. It runs
    // over all four channels; equal alpha bytes add nothing to the total but still count in the
    // divisor.
    EXPECT_LT(static_cast<double>(total) / baseline.pixels.size(), 4.0);
}

TEST(Bitmap_loader_jpg, a_file_that_ends_early_still_loads) {
    const std::string file = corpus("testorig.jpg");
    Bitmap bitmap;
    // Half the file keeps the header with the full size but not all the image data. The loader
    // must still report success and give a full-size buffer, whereas the PNG tests demand that a
    // cut file be refused.
    ASSERT_EQ(load_bytes(file.substr(0, file.size() / 2), bitmap), 1);
    EXPECT_EQ(bitmap.width, 227);
    EXPECT_EQ(bitmap.height, 149);
    expect_consistent(bitmap);
}

TEST(Bitmap_loader_jpg, empty_and_foreign_files_are_refused) {
    // Shared by both loads, so the last check covers the pair: neither may have left pixels.
    Bitmap bitmap;
    EXPECT_EQ(load_bytes("", bitmap), 0);
    EXPECT_EQ(load_bytes("\x89PNG\r\n\x1a\n not a jpeg at all", bitmap), 0);
    EXPECT_TRUE(bitmap.pixels.empty());
}

TEST(Bitmap_loader_jpg, truncated_and_bit_flipped_files_never_crash) {
    const std::string files[] = {corpus("testorig.jpg"), corpus("testimgint.jpg"), red_over_blue()};
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(777);
    for (const std::string& file : files) {
        ASSERT_FALSE(file.empty());
        // Tries about thirty lengths, starting with the empty file. The added 1 keeps the step
        // above zero for files under 30 bytes; a 6000-byte file steps by 201.
        for (size_t length = 0; length < file.size(); length += 1 + file.size() / 30) {
            Bitmap bitmap;
            if (load_bytes(file.substr(0, length), bitmap) == 1) expect_consistent(bitmap);
        }
        for (int round = 0; round < 150; ++round) {
            std::string damaged = file;
            const int flips = 1 + static_cast<int>(random() % 4);
            // One to four flips. Two may hit the same bit and cancel out, so a damaged copy can
            // still be intact, which is one reason why success is allowed here.
            for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
            Bitmap bitmap;
            if (load_bytes(damaged, bitmap) == 1) expect_consistent(bitmap);
        }
    }
}

TEST(Bitmap_loader_jpg, images_beyond_the_side_limit_are_refused_with_a_log_line) {
    // One pixel beyond the limit of 16384 a side. The other side is 1, so it is the width and not
    // the pixel count that is too large.
    std::vector<unsigned char> samples(16385, 50);
    Bitmap bitmap;
    EXPECT_EQ(load_bytes(zlt::test::write_jpeg(16385, 1, 1, samples, 50), bitmap), 0);
    // The result 0 alone could come from any decoding error; the log line shows that the size was
    // the reason.
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Bitmap_loader_jpg: refused an image of 16385 x 1 pixels"),
              std::string::npos);
}
