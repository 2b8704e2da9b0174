// Decoding side of the image loaders; uploads are in the display tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/support/image_writer.h"
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"
#include "renderer/texture_loader_standard_image.h"
#include "renderer/texture_loader_standard_resource_tga.h"
#include "renderer/texture_loader_utility.h"
#include "renderer/texture_standard.h"
#include "support/test_support.h"

using zlt::renderer::Texture_loader_standard_image;
using zlt::renderer::Texture_loader_standard_resource_tga;
using zlt::renderer::Texture_loader_utility;

namespace {

// A picture whose pixel (x, y), y from the top, is (x, y, 100, 255).
std::string png_of(uint32_t width, uint32_t height) {
    // The colours hold the coordinates, so a texel tells which picture pixel it came from. The
    // pictures here are at most 65 wide, so no coordinate overflows its byte.
    zlt::test::Png_picture picture;
    picture.width = width;
    picture.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<unsigned char> row;
        for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 100, 255});
        picture.rows.push_back(row);
    }
    return zlt::test::write_png(picture);
}

// The renderer is never initialised and there is no window: decoding needs no OpenGL context. For
// the same reason these tests call restore_device only when no bitmap is pending.
struct Loader_fixture : ::testing::Test {
    Loader_fixture() : texture(renderer.get_texture_standard()) {}
    // The texture takes over the loader and deletes it when it goes, so tests must not delete the
    // returned pointer. The texture holds one loader at a time: do not use an earlier pointer
    // after another call.
    Texture_loader_standard_image* image_loader(const std::string& path) {
        Texture_loader_standard_image* loader = new Texture_loader_standard_image();
        loader->file_name = path;
        // Without this the name is looked up as a resource, as in the test of resource sources
        // below.
        loader->source = Texture_loader_standard_image::Source_type::local_file;
        texture->set_loader(loader);
        return loader;
    }

    // Declared before the texture, so that it exists when the constructor asks it for one and is
    // destroyed after it.
    zlt::renderer::Renderer_open_gl_es_2_0 renderer;
    std::unique_ptr<zlt::renderer::Texture_standard> texture;
};

}  // namespace

TEST(Texture_loader_utility, sizes_pad_to_powers_of_two) {
    // Pairs of input and padded size. Zero becomes 1, so a padded side is never empty; powers of
    // two stay as they are, and 65 goes up to 128.
    const uint32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {16384, 16384}};
    for (const auto& c : cases) EXPECT_EQ(Texture_loader_utility::padded_size(c[0]), c[1]) << c[0];
}

TEST_F(Loader_fixture, a_3_by_5_png_pads_to_4_by_8_in_the_corner) {
    zlt::test::write_file("cache/a.png", png_of(3, 5));
    Texture_loader_standard_image* loader = image_loader("cache/a.png");
    ASSERT_EQ(loader->restore_data(), 1);
    EXPECT_EQ(loader->original_width, 3);
    EXPECT_EQ(loader->original_height, 5);
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(loader->pending_bitmap, nullptr);
    const zlt::graphics::Bitmap& padded = *loader->pending_bitmap;
    EXPECT_EQ(padded.width, 4);
    EXPECT_EQ(padded.height, 8);
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = &padded.pixels[(static_cast<size_t>(row) * 4 + x) * 4];
            if (row < 5 && x < 3) {
                // Row 0 is the picture's bottom row.
                EXPECT_EQ(p[0], x);
                // The green channel holds y from the top, so bitmap row 0 must show 4, the last
                // row of the five.
                EXPECT_EQ(p[1], 4 - row);
                EXPECT_EQ(p[3], 255);
            } else {
                // The channels are unsigned, so the sum is 0 only when all four are.
                EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0) << row << "," << x;
            }
        }
}

TEST_F(Loader_fixture, image_kind_comes_from_the_first_bytes) {
    struct Case {
        const char* name;
        std::string file;
        int expected;
    };
    // Four grey bytes, one for each pixel of the 2 by 2 JPEG.
    std::vector<unsigned char> grey(4, 128);
    const std::string tga = zlt::test::tga_header(0, 0, 2, 0, 0, 1, 1, 32) + std::string("\x01\x02\x03\x04", 4);
    const Case cases[] = {
        {"png", png_of(2, 2), 1},
        {"jpeg", zlt::test::write_jpeg(2, 2, 1, grey), 1},
        {"tga", tga, 1},
        {"gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", 0},
        {"run-length tga", zlt::test::tga_header(0, 0, 10, 0, 0, 1, 1, 32) + "abcd", 0},
        {"24-bit tga", zlt::test::tga_header(0, 0, 2, 0, 0, 1, 1, 24) + "abc", 0},
        {"three bytes", "\x89PN", 0},
        {"damaged png", png_of(2, 2).substr(0, 40), 0},
    };
    for (const Case& c : cases) {
        // Every case is written to the same name, whose extension says nothing about the kind, so
        // only the content can decide.
        zlt::test::write_file("file.bin", c.file);
        Texture_loader_standard_image* loader = image_loader("file.bin");
        EXPECT_EQ(loader->restore_data(), c.expected) << c.name;
        // A bitmap must be pending exactly when decoding succeeded. The loader is new for each
        // case, so nothing can be left over from the one before.
        EXPECT_EQ(loader->pending_bitmap != nullptr, c.expected == 1) << c.name;
    }
    Texture_loader_standard_image* missing = image_loader("no/such/file.png");
    EXPECT_EQ(missing->restore_data(), 0);
    // A path that leads up out of the working directory gives 0, like a missing file.
    Texture_loader_standard_image* outside = image_loader("../escape.png");
    EXPECT_EQ(outside->restore_data(), 0);
}

// The author of a project whose sprite stays invisible finds out why: a
// file that is there but does not decode gets one Error line naming it and
// the decoder's reason, however often the texture is restored.
TEST_F(Loader_fixture, a_file_that_does_not_decode_logs_one_error_line_naming_it_and_why) {
    struct Case {
        const char* name;
        std::string file;
        // Only a part of the expected reason; the logged text may say more around it.
        const char* reason;
    };
    const Case cases[] = {
        {"cut png", png_of(2, 2).substr(0, 40), "unexpected end of file"},
        {"html as jpeg", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", "not a PNG, JPEG or TGA image"},
        {"jpeg start only", "\xFF\xD8\xFF\xE0 and then some text", "JPEG datastream contains no image"},
        {"24-bit tga", zlt::test::tga_header(0, 0, 2, 0, 0, 1, 1, 24) + "abc", "image type 2, depth 24"},
        {"two bytes", "\x89P", "not a PNG, JPEG or TGA image"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The log keeps growing during the test, so each case has a path of its own by which its
        // line can be found. The .png ending is the same for all and does not match most of the
        // contents.
        const std::string path = "cache/material_" + std::to_string(index++) + ".png";
        zlt::test::write_file(path, c.file);
        Texture_loader_standard_image* loader = image_loader(path);
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(loader->restore_data(), 0) << c.name;
        EXPECT_FALSE(loader->has_pending_bitmap()) << c.name;
        const std::string log = zlt::test::read_file("Log.txt");
        const std::string line = "Error : image cannot be decoded. file_name = " + path + ", reason = ";
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << log;
        // The search goes on one character after the first hit, so a second line from the repeated
        // attempts would be found here.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << c.name << ": one line";
        // The text between the prefix and the end of the line: with the prefix at 100, 60
        // characters long, and the newline at 190, it is 190 - 100 - 60 = 30 characters.
        const std::string rest = log.substr(at + line.size(), log.find('\n', at) - at - line.size());
        EXPECT_NE(rest.find(c.reason), std::string::npos) << c.name << ": " << rest;
    }
    // A file that is not there is no decoding failure: its download said why.
    Texture_loader_standard_image* missing = image_loader("cache/no_such_file.png");
    EXPECT_EQ(missing->restore_data(), 0);
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("no_such_file"), std::string::npos);
}

TEST_F(Loader_fixture, a_failed_restore_data_keeps_the_earlier_bitmap_and_clear_drops_it) {
    zlt::test::write_file("a.png", png_of(65, 64));
    Texture_loader_standard_image* loader = image_loader("a.png");
    ASSERT_EQ(loader->restore_data(), 1);
    // Each side is padded by itself: 65 goes up to 128, while 64 is a power of two already.
    EXPECT_EQ(loader->pending_bitmap->width, 128);
    EXPECT_EQ(loader->pending_bitmap->height, 64);
    // The same file is overwritten, so the loader fails on a path that worked before. Its pending
    // bitmap has to survive that and go only with clear.
    zlt::test::write_file("a.png", "broken");
    EXPECT_EQ(loader->restore_data(), 0);
    ASSERT_TRUE(loader->has_pending_bitmap());
    EXPECT_EQ(loader->pending_bitmap->width, 128);
    EXPECT_EQ(loader->clear(), 1);
    EXPECT_FALSE(loader->has_pending_bitmap());
    // With nothing pending, restore_device returns 0 and restored stays 0.
    EXPECT_EQ(loader->restore_device(), 0);
    EXPECT_EQ(loader->restored, 0);
}

TEST_F(Loader_fixture, restore_device_without_data_returns_0_and_logs_nothing) {
    // No file is written and restore_data is not called, so there is nothing to upload.
    Texture_loader_standard_image* loader = image_loader("a.png");
    EXPECT_EQ(loader->restore_device(), 0);
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("restore_device"), std::string::npos);
}

TEST_F(Loader_fixture, resource_sources_read_through_the_renderers_reader) {
    zlt::test::write_file("resources/pictures/a.png", png_of(1, 1));
    Texture_loader_standard_image* loader = new Texture_loader_standard_image();
    // The source is left at its default, and the name lacks the "resources/" under which the file
    // was written: the renderer's reader has to add it.
    loader->file_name = "pictures/a.png";
    texture->set_loader(loader);
    EXPECT_EQ(loader->restore_data(), 1);
    EXPECT_EQ(loader->pending_bitmap->width, 1);
}

TEST_F(Loader_fixture, resource_tga_loader_takes_type_2_32_bit_only) {
    // The first header value is the length of the TGA's ID field, here the five bytes "12345" that
    // the loader must skip to reach the pixels. The 12 bytes after them are 3 pixels of 4 bytes.
    zlt::test::write_file("resources/stage/good.tga", zlt::test::tga_header(5, 0, 2, 0, 0, 3, 1, 32) + "12345" +
                                                          std::string(12, '\x10'));
    // The same 3 by 1 size at 24 bits, with its 9 bytes complete, so the depth alone is the reason
    // to refuse it.
    zlt::test::write_file("resources/stage/bad.tga", zlt::test::tga_header(0, 0, 2, 0, 0, 3, 1, 24) + std::string(9, 'x'));
    Texture_loader_standard_resource_tga* loader = new Texture_loader_standard_resource_tga();
    texture->set_loader(loader);
    loader->file_name = "stage/bad.tga";
    EXPECT_EQ(loader->restore_data(), 0);
    // The loader is used again after its failure: restore_data goes by the file name as it is at
    // the time of the call.
    loader->file_name = "stage/good.tga";
    ASSERT_EQ(loader->restore_data(), 1);
    EXPECT_EQ(loader->original_width, 3);
    EXPECT_EQ(loader->original_height, 1);
    EXPECT_EQ(loader->pending_bitmap->width, 4);
    EXPECT_EQ(loader->pending_bitmap->height, 1);
    EXPECT_EQ(loader->clear(), 1);
    EXPECT_EQ(loader->pending_bitmap, nullptr);
    EXPECT_EQ(loader->restore_device(), 0);
}

// A texture dropped on one thread while a restore holds the registry on
// another: it leaves the registry before any of it is destroyed, so the
// restore never meets a half-destroyed texture.
TEST_F(Loader_fixture, a_texture_dropped_during_a_restore_waits_for_it_whole) {
    Texture_loader_standard_image* loader = image_loader("cache/a.png");
    // Kept for the comparison below, because the other thread resets the unique_ptr.
    zlt::renderer::Texture_standard* whole = texture.get();
    zlt::renderer::Renderer_resources& registry = renderer.get_renderer_resources();
    std::atomic<bool> dropped{false};
    std::thread dropper;
    {
        std::lock_guard<zlt::system::Mutex> restoring(registry.lock);
        dropper = std::thread([&] {
            // The reset has to wait for the registry's lock, which the test's thread holds, before
            // it destroys anything.
            texture.reset();
            dropped = true;
        });
        // Gives the other thread time to reach the lock. If it is slower than this, the checks
        // below still hold, so the sleep cannot make the test fail by chance.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable,
        // which ends the process.
        EXPECT_FALSE(dropped);
        EXPECT_EQ(loader->texture, whole);
        EXPECT_TRUE(registry.contains(loader));
    }
    // Joined only after the block has released the lock; inside it, both threads would wait for
    // each other forever.
    dropper.join();
    EXPECT_TRUE(dropped);
    // The loader left the registry together with its texture.
    EXPECT_EQ(registry.size(), 0u);
}
