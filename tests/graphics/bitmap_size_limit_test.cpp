/*
 * Runs one table of sizes through the PNG, JPEG and TGA loaders to show that they apply
 * Bitmap_size_limit alike. Each Format supplies a maker of whole pictures, a maker of bare headers
 * and the loader's load_stream. Accepted sizes use the whole picture, refused ones the header
 * alone. For a refusal, the reason handed back and the line in Log.txt must both carry the same
 * text, which tells a size refusal from a failure to read the pixels.
 */
#include "graphics/bitmap_size_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap_loader_jpg.h"
#include "graphics/bitmap_loader_png.h"
#include "graphics/bitmap_loader_tga.h"
#include "graphics/support/image_writer.h"
#include "support/test_support.h"
#include "system/limits.h"

using zlt::graphics::Bitmap;
using zlt::graphics::Bitmap_size_limit;
using zlt::system::Limits;

namespace {

struct Format {
    // Also the prefix of the loader's log lines, so it must match the name the loader writes
    // there.
    const char* loader;
    // The whole picture, flat grey.
    std::string (*whole)(uint32_t width, uint32_t height);
    // Its header claiming the size, then no image data.
    std::string (*header_only)(uint32_t width, uint32_t height);
    // Default arguments do not work through a function pointer, so the limit and the reason must
    // be passed on each call.
    int (*load)(std::istream&, Bitmap&, const Bitmap_size_limit&, std::string*);
};

std::string png_whole(uint32_t width, uint32_t height) {
    zlt::test::Png_picture picture;
    picture.width = width;
    picture.height = height;
    picture.color_type = 0;
    picture.rows.assign(height, std::vector<unsigned char>(width, 90));
    return zlt::test::write_png(picture);
}

std::string jpeg_whole(uint32_t width, uint32_t height) {
    // Widened before the multiplication, so that the sample count is not worked out in 32 bits.
    return zlt::test::write_jpeg(width, height, 1, std::vector<unsigned char>(size_t(width) * height, 90), 50);
}

std::string tga_whole(uint32_t width, uint32_t height) {
    return zlt::test::tga_header(0, 0, 2, 0, 0, static_cast<int>(width), static_cast<int>(height), 32) +
           std::string(size_t(width) * height * 4, '\x5a');
}

std::string tga_header_only(uint32_t width, uint32_t height) {
    // The 64 bytes are far too few for the refused sizes: even 33 by 1 needs 132. A loader that
    // went on to the pixels would fail with another reason.
    return zlt::test::tga_header(0, 0, 2, 0, 0, static_cast<int>(width), static_cast<int>(height), 32) +
           std::string(64, '\xA5');
}

const Format formats[] = {
    {"Bitmap_loader_png", &png_whole, &zlt::test::png_header_only, &zlt::graphics::Bitmap_loader_png::load_stream},
    {"Bitmap_loader_jpg", &jpeg_whole, &zlt::test::jpeg_header_only, &zlt::graphics::Bitmap_loader_jpg::load_stream},
    {"Bitmap_loader_tga", &tga_whole, &tga_header_only, &zlt::graphics::Bitmap_loader_tga::load_stream},
};

int load(const Format& format, const std::string& file, const Bitmap_size_limit& limit, Bitmap& bitmap,
         std::string& reason) {
    std::istringstream stream(file);
    return format.load(stream, bitmap, limit, &reason);
}

}  // namespace

// Each format, at and beyond the pixel budget and the device's texture
// side. A refused image is only its header and bytes that are no image
// data: it is refused from the header, before any pixel is decoded, with
// the Error line of an oversized image. One at the limit decodes whole.
TEST(Bitmap_size_limits, images_beyond_the_pixel_budget_or_the_texture_side_are_refused_from_their_header) {
    struct Case {
        uint64_t budget;  // 0: the default
        uint32_t texture_side;
        uint32_t width, height;
        const char* refused_by;  // nullptr: decoded
    };
    // The limits are inclusive: 64 x 64 is 4096 and loads, 65 x 64 is 4160 and does not. 4097 x
    // 4096 is 16781312, just over the default 16777216. 30000 x 30000 breaks both rules but must
    // name the side, so the side is checked before the budget. A texture side of 0 sets no device
    // limit, and one of 32768 does not raise the decoders' own 16384.
    const Case cases[] = {
        {4096, 0, 64, 64, nullptr},
        {4096, 0, 65, 64, "of 4096 pixels (image_pixels)"},
        {4096, 0, 64, 65, "of 4096 pixels (image_pixels)"},
        {4096, 0, 4096, 1, nullptr},
        {4096, 0, 4097, 1, "of 4096 pixels (image_pixels)"},
        {4096, 32, 32, 32, nullptr},
        {4096, 32, 33, 1, "of 32 pixels a side"},
        {4096, 32, 1, 33, "of 32 pixels a side"},
        // The default budget, a 4096 x 4096 sheet, and the decoders' own side.
        {0, 0, 4097, 4096, "of 16777216 pixels (image_pixels)"},
        {0, 0, 30000, 30000, "of 16384 pixels a side"},
        {0, 32768, 16385, 1, "of 16384 pixels a side"},
    };
    for (const Format& format : formats)
        for (const Case& c : cases) {
            // A budget of 0 in the table is replaced here and never reaches the limit, so the
            // default cases follow Limits if its value changes.
            const Bitmap_size_limit limit = Bitmap_size_limit::for_device(
                c.texture_side, c.budget != 0 ? c.budget : Limits().image_pixels);
            const std::string what = std::string(format.loader) + " " + std::to_string(c.width) + " x " +
                                     std::to_string(c.height) + ", side " + std::to_string(c.texture_side);
            Bitmap bitmap;
            std::string reason;
            if (c.refused_by == nullptr) {
                ASSERT_EQ(load(format, format.whole(c.width, c.height), limit, bitmap, reason), 1)
                    << what << ": " << reason;
                EXPECT_EQ(bitmap.width, static_cast<int32_t>(c.width)) << what;
                EXPECT_EQ(bitmap.height, static_cast<int32_t>(c.height)) << what;
                // The checks below are for refusals only.
                continue;
            }
            EXPECT_EQ(load(format, format.header_only(c.width, c.height), limit, bitmap, reason), 0) << what;
            EXPECT_TRUE(bitmap.pixels.empty()) << what;
            const std::string refused = "an image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                        " pixels, beyond the size limit " + c.refused_by;
            // Compares the whole text, so size, kind of limit and value must all be right.
            EXPECT_EQ(reason, refused) << what;
            // Built from the same text as the reason, so the log and the caller cannot tell
            // different stories.
            const std::string line = "Error : " + std::string(format.loader) + ": refused " + refused + " file:";
            EXPECT_NE(zlt::test::read_file("Log.txt").find(line), std::string::npos) << what;
        }
}
