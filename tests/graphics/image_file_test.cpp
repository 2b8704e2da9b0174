#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/image_file.h"
#include "graphics/support/image_writer.h"

using zlt::graphics::Image_file;
using zlt::test::tga_header;

namespace {

bool whole(const std::string& bytes) {
    return Image_file::is_whole(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(Image_file, a_whole_file_is_whole_and_every_cut_of_it_is_not) {
    struct Row {
        const char* what;
        std::string file;
    };
    const std::vector<Row> rows = {
        {"PNG", zlt::test::grey_png(3, 2)},
        {"JPEG", zlt::test::grey_jpeg(16, 8)},
        // 3 x 2 pixels of 32 bits after a 4-byte identification field and
        // 2 colour map entries of 24 bits.
        {"TGA", tga_header(4, 1, 2, 2, 24, 3, 2, 32) + "abcd" + std::string(6, 'm') + std::string(24, 'p')},
        {"TGA without extras", tga_header(0, 0, 2, 0, 0, 1, 1, 32) + std::string(4, 'p')},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(whole(row.file)) << row.what;
        for (size_t size = 0; size < row.file.size(); ++size)
            EXPECT_FALSE(whole(row.file.substr(0, size))) << row.what << " cut to " << size << " bytes";
    }
}

TEST(Image_file, what_follows_a_tga_s_pixels_keeps_it_whole_and_other_files_never_are) {
    // TGA 2.0 puts its footer after the pixels.
    EXPECT_TRUE(whole(tga_header(0, 0, 2, 0, 0, 1, 1, 32) + std::string(4, 'p') + "TRUEVISION-XFILE.\0"));
    // A colour map is skipped only when the header says there is one.
    EXPECT_TRUE(whole(tga_header(0, 0, 2, 9, 24, 1, 1, 32) + std::string(4, 'p')));
    EXPECT_FALSE(whole(tga_header(0, 1, 2, 9, 24, 1, 1, 32) + std::string(4, 'p')));
    // Bytes after the end of a PNG or JPEG are no end of one.
    EXPECT_FALSE(whole(zlt::test::grey_png(3, 2) + "\n"));
    EXPECT_FALSE(whole(zlt::test::grey_jpeg(16, 8) + std::string(2, '\0')));
    EXPECT_FALSE(whole("GIF89a, whatever it ends with\xff\xd9"));
    EXPECT_FALSE(whole("{\"json\": true}"));
}
