/*
 * Checks textures on a live OpenGL context: what storage and uploads leave in the texels, how pool
 * and loaders bring an image file to the device, and when a texture is deleted. The fixture opens
 * a window for each test, and the tests read the texels back through a framebuffer to compare them
 * one by one. Where a refusal or an OpenGL error matters, they also search Log.txt. Calls that
 * need the context stay on the test's own thread; the tests with other threads check that work
 * started there still ends correctly here.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/support/image_writer.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/support/renderer_window.h"
#include "renderer/texture_loader_standard_image.h"
#include "renderer/texture_pool.h"
#include "support/test_support.h"
#include "system/worker_channel_template.h"
#include "system/worker_job_restorable.h"

using zlt::renderer::Texture_open_gl_es_2_0_texture_standard;

namespace {

// The channels are ints so that computed values such as 10 * x fit in braces without a narrowing
// cast.
struct Texel {
    int r, g, b, a;
    bool operator==(const Texel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// What an upload leaves in the cleared part of the old valid area. Fresh storage differs: it is
// zero in all four channels.
const Texel transparent_white{255, 255, 255, 0};

struct Texture_fixture : ::testing::Test {
    // The window opens when the fixture is constructed, before this runs. A failed assertion here
    // skips the test body, and the log is printed to show why.
    void SetUp() override { ASSERT_TRUE(window.ok()) << zlt::test::read_file("Log.txt"); }

    // Sets format and size but does not call init, so that a test can check what init itself
    // returns.
    std::unique_ptr<Texture_open_gl_es_2_0_texture_standard> make(unsigned width, unsigned height, int format = 1) {
        std::unique_ptr<Texture_open_gl_es_2_0_texture_standard> texture(
            static_cast<Texture_open_gl_es_2_0_texture_standard*>(window.renderer.get_texture_standard()));
        texture->set_format(format);
        texture->set_width(width);
        texture->set_height(height);
        return texture;
    }
    std::vector<unsigned char> texels_of(const Texture_open_gl_es_2_0_texture_standard& texture) {
        // The casts only drop const so that the size getters can be called.
        return window.read_texture(texture.get_graphics_name(), static_cast<int>(const_cast<Texture_open_gl_es_2_0_texture_standard&>(texture).get_width()),
                                   static_cast<int>(const_cast<Texture_open_gl_es_2_0_texture_standard&>(texture).get_height()));
    }
    // Row y counts from the bottom, as read_texture delivers it. In a texture 4 wide, texel (1, 2)
    // starts at byte (2 * 4 + 1) * 4 = 36.
    static Texel at(const std::vector<unsigned char>& texels, int width, int x, int y) {
        const unsigned char* p = &texels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static zlt::graphics::Bitmap filled(int width, int height, Texel t) {
        zlt::graphics::Bitmap bitmap;
        bitmap.allocate(1, width, height);
        for (size_t i = 0; i < bitmap.pixels.size(); i += 4) {
            bitmap.pixels[i] = static_cast<unsigned char>(t.r);
            bitmap.pixels[i + 1] = static_cast<unsigned char>(t.g);
            bitmap.pixels[i + 2] = static_cast<unsigned char>(t.b);
            bitmap.pixels[i + 3] = static_cast<unsigned char>(t.a);
        }
        return bitmap;
    }

    // Textures are locals of the test bodies, so they are gone before this window and its context
    // are.
    zlt::test::Renderer_window window;
};

// A picture whose pixel (x, y), y from the top, is (10 x, 10 y, 100, 255).
std::string png_of(uint32_t width, uint32_t height) {
    zlt::test::Png_picture picture;
    picture.width = width;
    picture.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<unsigned char> row;
        // The cast keeps the low byte, so the colours repeat in wide pictures: x = 26 gives 260,
        // stored as 4. Tests that compare colours use pictures small enough to avoid this.
        for (uint32_t x = 0; x < width; ++x)
            row.insert(row.end(), {static_cast<unsigned char>(10 * x), static_cast<unsigned char>(10 * y), 100, 255});
        picture.rows.push_back(row);
    }
    return zlt::test::write_png(picture);
}

}  // namespace

// The name stays 0, which OpenGL never gives to a texture.
TEST_F(Texture_fixture, init_with_format_0_makes_no_storage) {
    auto texture = make(8, 8, 0);
    EXPECT_EQ(texture->init(), 0);
    EXPECT_EQ(texture->get_graphics_name(), 0u);
}

TEST_F(Texture_fixture, fresh_storage_is_transparent_black) {
    auto texture = make(4, 2);
    ASSERT_EQ(texture->init(), 1);
    ASSERT_NE(texture->get_graphics_name(), 0u);
    EXPECT_EQ(texels_of(*texture), std::vector<unsigned char>(4 * 2 * 4, 0));
    // The valid area starts as the whole texture, so the first upload has all of it to clear.
    EXPECT_EQ(texture->get_valid_area().width, 4);
    EXPECT_EQ(texture->get_valid_area().height, 2);
}

TEST_F(Texture_fixture, upload_clears_what_it_does_not_cover_of_the_old_valid_area) {
    auto texture = make(64, 64);
    ASSERT_EQ(texture->init(), 1);
    const Texel content{1, 2, 3, 4};
    zlt::graphics::Bitmap small = filled(10, 5, content);
    // Rows 59 to 63 are the top five, so the bitmap ends exactly at the texture's edge. The old
    // valid area is still the full 64 by 64, and everything outside the bitmap turns from
    // transparent black to transparent white.
    ASSERT_EQ(texture->load_from_bitmap(small, 59), 1);
    const auto& area = texture->get_valid_area();
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.y, 59);
    EXPECT_EQ(area.width, 10);
    EXPECT_EQ(area.height, 5);
    std::vector<unsigned char> texels = texels_of(*texture);
    ASSERT_EQ(texels.size(), 64u * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Texel expected = y >= 59 && x < 10 ? content : transparent_white;
            ASSERT_TRUE(at(texels, 64, x, y) == expected) << "texel " << x << "," << y;
        }

    // The wider bitmap covers the whole old area: nothing else changes.
    const Texel wider_content{9, 8, 7, 6};
    zlt::graphics::Bitmap wider = filled(20, 5, wider_content);
    ASSERT_EQ(texture->load_from_bitmap(wider, 59), 1);
    EXPECT_EQ(texture->get_valid_area().width, 20);
    EXPECT_EQ(texture->get_valid_area().y, 59);
    texels = texels_of(*texture);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Texel expected = y >= 59 && x < 20 ? wider_content : transparent_white;
            ASSERT_TRUE(at(texels, 64, x, y) == expected) << "texel " << x << "," << y;
        }

    // A narrower, lower bitmap clears the rest of the wider area.
    zlt::graphics::Bitmap lower = filled(5, 2, content);
    // The old area is 20 by 5 from row 59, the new one covers rows 60 and 61 and columns 0 to 4.
    // Rows 59, 62 and 63 and the columns from 5 to 19 must therefore be cleared.
    ASSERT_EQ(texture->load_from_bitmap(lower, 60), 1);
    texels = texels_of(*texture);
    // The range reaches a little beyond the old area on the free sides, so that a clear of the
    // wrong extent shows up.
    for (int y = 55; y < 64; ++y)
        for (int x = 0; x < 30; ++x) {
            const Texel expected = y >= 60 && y < 62 && x < 5 ? content : transparent_white;
            ASSERT_TRUE(at(texels, 64, x, y) == expected) << "texel " << x << "," << y;
        }
}

TEST_F(Texture_fixture, bitmap_without_pixels_changes_nothing) {
    auto texture = make(8, 8);
    ASSERT_EQ(texture->init(), 1);
    zlt::graphics::Bitmap content = filled(3, 3, {5, 5, 5, 5});
    texture->load_from_bitmap(content, 2);
    const std::vector<unsigned char> before = texels_of(*texture);
    // Only the size is set and the pixel vector stays empty. The upload still returns 1, but
    // neither the texels nor the valid area of the earlier upload may move.
    zlt::graphics::Bitmap empty;
    empty.width = 4;
    empty.height = 4;
    EXPECT_EQ(texture->load_from_bitmap(empty, 0), 1);
    EXPECT_EQ(texels_of(*texture), before);
    EXPECT_EQ(texture->get_valid_area().y, 2);
    EXPECT_EQ(texture->get_valid_area().width, 3);
}

TEST_F(Texture_fixture, restore_on_a_worker_rebuilds_the_same_pixels) {
    zlt::test::write_file("cache/pic.png", png_of(3, 5));
    zlt::renderer::Texture_pool pool;
    // Set before the first create call, so that the texture's loader lands in this renderer's
    // registry.
    pool.renderer = &window.renderer;
    zlt::renderer::Texture_pool::Texture_pointer shared = pool.create_standard_local_file_image("pic", "cache/pic.png");
    auto* texture = static_cast<Texture_open_gl_es_2_0_texture_standard*>(shared.get());
    zlt::system::Worker_channel worker;
    ASSERT_TRUE(worker.init(0, 4));
    zlt::renderer::Renderer_resources& registry = window.renderer.get_renderer_resources();

    // As the root scene does: clear every resource, then one restore job each.
    auto restore_all = [&] {
        // The worker gets raw pointers, so this vector keeps the jobs alive until the worker is
        // idle. Growing the vector moves the unique_ptrs, not the jobs.
        std::vector<std::unique_ptr<zlt::system::Worker_job_restorable>> jobs;
        {
            // Held while the list is walked, because a texture dropped on another thread leaves
            // the registry under this lock. It is released before the polling starts.
            std::lock_guard<zlt::system::Mutex> hold(registry.lock);
            // A loop of its own, so that every resource is cleared before the first job can run.
            for (zlt::system::Restorable* resource : registry.resources) resource->clear();
            for (zlt::system::Restorable* resource : registry.resources) {
                jobs.emplace_back(new zlt::system::Worker_job_restorable());
                jobs.back()->target = resource;
                worker.add_job_to_queue(jobs.back().get());
            }
        }
        while (!worker.is_idle()) {
            // Polling happens on this thread, the one with the OpenGL context.
            worker.poll();
            std::this_thread::yield();
        }
        // The worker can become idle after the last poll in the loop; this one picks up what was
        // finished in between.
        worker.poll();
    };

    restore_all();
    EXPECT_EQ(texture->get_loader()->restored, 1);
    // The 3 by 5 picture is padded to 4 by 8, while the original size is kept beside it.
    EXPECT_EQ(texture->get_width(), 4u);
    EXPECT_EQ(texture->get_height(), 8u);
    EXPECT_EQ(texture->get_original_width(), 3u);
    EXPECT_EQ(texture->get_original_height(), 5u);
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Debug : restore_device() width = 4, height = 8, file_name = cache/pic.png"),
              std::string::npos);
    const std::vector<unsigned char> first = texels_of(*texture);
    // The picture's rows come out upside down: texel (2, 0) is from picture row 4 and so holds
    // (20, 40, 100, 255).
    ASSERT_EQ(first.size(), 4u * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            // Texel row 0 is the picture's bottom row; the padding is transparent black.
            const Texel expected = x < 3 && y < 5 ? Texel{10 * x, 10 * (4 - y), 100, 255} : Texel{0, 0, 0, 0};
            ASSERT_TRUE(at(first, 4, x, y) == expected) << "texel " << x << "," << y;
        }

    // Device loss: a new context knows no old texture.
    window.renderer.terminate();
    // The window stays open and the renderer starts again on the same handle. The second restore
    // has to build the texture anew from its file and arrive at the same texels.
    ASSERT_TRUE(window.renderer.init(window.handle, 800, 480));
    restore_all();
    EXPECT_EQ(texels_of(*texture), first);
    // The worker ends while the texture and the pool still exist.
    worker.fin();
}

TEST_F(Texture_fixture, texture_dropped_on_another_thread_is_deleted_on_the_main_thread) {
    zlt::renderer::Texture_pool::Texture_pointer texture(window.renderer.get_texture_standard());
    auto* gl_texture = static_cast<Texture_open_gl_es_2_0_texture_standard*>(texture.get());
    gl_texture->set_format(1);
    gl_texture->set_width(4);
    gl_texture->set_height(4);
    texture->set_loader(new zlt::renderer::Texture_loader_standard_image());
    ASSERT_EQ(gl_texture->init(), 1);
    const GLuint name = gl_texture->get_graphics_name();
    zlt::renderer::Renderer_resources& registry = window.renderer.get_renderer_resources();
    // The texture and its loader together count as one entry: it is the loader that is registered.
    ASSERT_EQ(registry.size(), 1u);

    // The lambda is mutable so that it can reset the pointer it captured. The last owner thus lets
    // go on a thread that has no OpenGL context.
    std::thread other([moved = std::move(texture)]() mutable { moved.reset(); });
    other.join();
    // The registry entry goes at once, but the OpenGL name lives on until the renderer's clear
    // runs on the thread with the context.
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_TRUE(glIsTexture(name));
    window.renderer.clear();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("glError"), std::string::npos);
}

// The renderer learns the device's largest texture when it starts, and its
// loaders hand that side to the decoders: an image as wide becomes a texture of that width, one a pixel
// wider is refused from its header with the Error line of an oversized image.
TEST_F(Texture_fixture, the_devices_largest_texture_bounds_the_images_loaded) {
    GLint device = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &device);
    const uint32_t side = window.renderer.get_texture_side();
    // Textures are padded to powers of two: the largest one within the device's.
    EXPECT_EQ(side & (side - 1), 0u) << side;
    // Together the two bounds leave one possible power of two: for a device limit of 5000 it is
    // 4096, since 8192 is already too large.
    EXPECT_LE(side, static_cast<uint32_t>(device));
    EXPECT_GT(2 * side, static_cast<uint32_t>(device));
    // The decoder has a limit of its own, and the smaller of the two decides.
    const uint32_t widest = std::min<uint32_t>(side, zlt::graphics::Bitmap::max_side);

    zlt::test::write_file("cache/widest.png", png_of(widest, 1));
    // The file holds no pixel data, so the expected size message can only come from reading the
    // header.
    zlt::test::write_file("cache/wider.png", zlt::test::png_header_only(widest + 1, 1));
    zlt::renderer::Texture_pool pool;
    pool.renderer = &window.renderer;
    auto fits = pool.create_standard_local_file_image("widest", "cache/widest.png");
    auto* loader = static_cast<zlt::renderer::Texture_loader_standard_image*>(fits->get_loader());
    // Both steps are called directly, without a worker: decoding first, then the upload of the
    // decoded bitmap, which needs this thread's context.
    ASSERT_EQ(loader->restore_data(), 1);
    ASSERT_EQ(loader->restore_device(), 1);
    // An equal width means that no padding was added.
    EXPECT_EQ(fits->get_width(), widest);
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("glError"), std::string::npos) << zlt::test::read_file("Log.txt");

    auto beyond = pool.create_standard_local_file_image("wider", "cache/wider.png");
    loader = static_cast<zlt::renderer::Texture_loader_standard_image*>(beyond->get_loader());
    EXPECT_EQ(loader->restore_data(), 0);
    // The message names the side limit in force, which is widest and not always the device's.
    const std::string refused = "Error : Bitmap_loader_png: refused an image of " + std::to_string(widest + 1) +
                                " x 1 pixels, beyond the size limit of " + std::to_string(widest) + " pixels a side";
    EXPECT_NE(zlt::test::read_file("Log.txt").find(refused), std::string::npos) << zlt::test::read_file("Log.txt");
}

// The pool hands its pixel budget to every loader it makes: a picture within
// the default budget but over the pool's is refused from its header.
TEST_F(Texture_fixture, a_pools_image_pixels_bounds_the_images_its_loaders_decode) {
    zlt::test::write_file("cache/within.png", png_of(8, 8));
    zlt::test::write_file("cache/over.png", png_of(9, 8));
    zlt::renderer::Texture_pool pool;
    pool.renderer = &window.renderer;
    // Set before the loaders are made, since each gets the budget on creation. The limit is
    // inclusive: 8 x 8 is exactly 64 and loads, 9 x 8 is 72 and is refused.
    pool.image_pixels = 64;
    auto within = pool.create_standard_local_file_image("within", "cache/within.png");
    EXPECT_EQ(within->get_loader()->restore_data(), 1);

    auto over = pool.create_standard_local_file_image("over", "cache/over.png");
    EXPECT_EQ(over->get_loader()->restore_data(), 0);
    const std::string log = zlt::test::read_file("Log.txt");
    // One refusal leaves two lines: this one from the decoder, and the loader's below, which adds
    // the file name to the same reason.
    EXPECT_NE(log.find("Error : Bitmap_loader_png: refused an image of 9 x 8 pixels, beyond the size limit of 64 "
                       "pixels (image_pixels)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("image cannot be decoded. file_name = cache/over.png, reason = an image of 9 x 8 pixels, "
                       "beyond the size limit of 64 pixels (image_pixels)"),
              std::string::npos)
        << log;
}
