/*
 * Builds TGA files in memory from tga_header and a few literal bytes, and checks that
 * Bitmap_loader_tga::load_stream takes uncompressed 32-bit images and refuses the other kinds
 * tried. The pixel bytes run from 1 to 8, so each position in the result tells which file byte it
 * came from. Unlike in the JPEG and PNG tests, rows are expected in file order, without a flip.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "graphics/bitmap_loader_tga.h"
#include "graphics/support/image_writer.h"
#include "support/test_support.h"

using zlt::graphics::Bitmap;
using zlt::graphics::Bitmap_loader_tga;
using zlt::test::tga_header;

namespace {

int load_bytes(const std::string& bytes, Bitmap& bitmap) {
    std::istringstream stream(bytes);
    return Bitmap_loader_tga::load_stream(stream, bitmap);
}

// Two pixels, blue, green, red, alpha each.
const std::string two_pixels("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

}  // namespace

TEST(Bitmap_loader_tga, pixels_become_red_green_blue_alpha_in_file_order) {
    Bitmap bitmap;
    ASSERT_EQ(load_bytes(tga_header(0, 0, 2, 0, 0, 1, 2, 32) + two_pixels, bitmap), 1);
    EXPECT_EQ(bitmap.format, 1);
    EXPECT_EQ(bitmap.width, 1);
    EXPECT_EQ(bitmap.height, 2);
    // Only blue and red change places: 1, 2, 3, 4 becomes 3, 2, 1, 4.
    EXPECT_EQ(std::string(bitmap.pixels.begin(), bitmap.pixels.end()), std::string("\x03\x02\x01\x04\x07\x06\x05\x08", 8));
}

TEST(Bitmap_loader_tga, identification_field_and_colour_map_are_skipped) {
    Bitmap bitmap;
    // Pixels from byte 23 on.
    ASSERT_EQ(load_bytes(tga_header(5, 0, 2, 0, 0, 2, 1, 32) + "ident" + two_pixels, bitmap), 1);
    // Reading one byte too early would give 2 here, one too late 4, so this value fixes the
    // offset. In the second file pixels start at 18 + 1 + 9 = 28.
    EXPECT_EQ(bitmap.pixels[0], 3);
    // Three colour map entries of 24 bits: nine bytes.
    ASSERT_EQ(load_bytes(tga_header(1, 1, 2, 3, 24, 2, 1, 32) + "i" + std::string(9, '\x7f') + two_pixels, bitmap), 1);
    EXPECT_EQ(bitmap.pixels[0], 3);
    EXPECT_EQ(bitmap.pixels[7], 8);
}

TEST(Bitmap_loader_tga, other_kinds_and_short_files_are_refused) {
    struct Case {
        const char* name;
        std::string file;
    };
    // Each file breaks one thing: image type 10, 24 bits, 7 of 8 pixel bytes, 3 of 9
    // identification bytes, or 17 of 18 header bytes.
    const Case cases[] = {
        {"run-length encoded", tga_header(0, 0, 10, 0, 0, 1, 2, 32) + two_pixels},
        {"24 bits a pixel", tga_header(0, 0, 2, 0, 0, 1, 2, 24) + two_pixels},
        {"pixel data cut short", tga_header(0, 0, 2, 0, 0, 1, 2, 32) + two_pixels.substr(0, 7)},
        {"identification field cut short", tga_header(9, 0, 2, 0, 0, 1, 1, 32) + "abc"},
        {"header cut short", tga_header(0, 0, 2, 0, 0, 1, 2, 32).substr(0, 17)},
    };
    for (const Case& c : cases) {
        Bitmap bitmap;
        EXPECT_EQ(load_bytes(c.file, bitmap), 0) << c.name;
        EXPECT_TRUE(bitmap.pixels.empty()) << c.name;
    }
}

TEST(Bitmap_loader_tga, images_beyond_the_side_limit_are_refused_with_a_log_line) {
    Bitmap bitmap;
    // No pixels follow the header, so a short read would give 0 as well; the log line shows that
    // the size was checked first.
    EXPECT_EQ(load_bytes(tga_header(0, 0, 2, 0, 0, 20000, 1, 32), bitmap), 0);
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Bitmap_loader_tga: refused an image of 20000 x 1 pixels"),
              std::string::npos);
}
