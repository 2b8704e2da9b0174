/*
 * Checks how the text loader gets from its settings to a texture. restore_data draws the text into
 * a pending bitmap; restore_device then sets the texture up, uploads that bitmap and drops it. A
 * recording texture takes the place of a device one, so the tests can compare the order of calls,
 * the uploaded pixels and the row they go to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/texture_standard.h"

using zlt::graphics::Bitmap;
using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Texture_loader_standard_font_device;
using zlt::renderer::Texture_standard;

namespace {

// A texture that keeps what it is asked to do instead of using a device.
struct Recording_texture : Texture_standard {
    Recording_texture() : Texture_standard(nullptr, nullptr) {}
    int init() override {
        calls.push_back("init");
        return 1;
    }
    int load_from_bitmap(Bitmap& bitmap, int y) override {
        calls.push_back("load");
        // Kept by value, since the loader has dropped its pending bitmap by the time a test looks
        // at the pixels.
        uploads.push_back(bitmap);
        upload_rows.push_back(y);
        return 1;
    }
    void clear() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
    std::vector<Bitmap> uploads;
    std::vector<int> upload_rows;
};

struct Text_loader : ::testing::Test {
    Text_loader() {
        loader = new Texture_loader_standard_font_device;
        loader->point_size = 16;
        loader->color = Color<unsigned char>(10, 20, 30, 255);
        loader->text = "Hi";
        loader->area = Rect<int>(0, 0, 100, 30);
        texture.set_loader(loader);
    }
    Recording_texture texture;
    Texture_loader_standard_font_device* loader;
};

}  // namespace

TEST_F(Text_loader, Starts_empty) {
    Texture_loader_standard_font_device fresh;
    EXPECT_EQ(fresh.restored, 0);
    EXPECT_EQ(fresh.texture, nullptr);
    EXPECT_EQ(fresh.pending_bitmap, nullptr);
    EXPECT_EQ(fresh.texture_coordinate_scale.x, 0.0f);
    EXPECT_EQ(fresh.texture_coordinate_scale.y, 0.0f);
    EXPECT_EQ(loader->texture, &texture);
}

TEST_F(Text_loader, Area_100_by_30_gives_a_128_by_32_texture) {
    EXPECT_EQ(loader->restore_data(), 1);
    ASSERT_NE(loader->pending_bitmap, nullptr);
    // One line of 16 point text, not the 30 rows of the area: the bitmap is as high as the text
    // drawn.
    EXPECT_EQ(loader->pending_bitmap->height, 16);
    EXPECT_EQ(loader->restore_device(), 1);
    EXPECT_EQ(texture.get_width(), 128u);
    EXPECT_EQ(texture.get_height(), 32u);
    EXPECT_EQ(texture.get_format(), 1);
    EXPECT_EQ(texture.get_clear_color().r, 255);
    EXPECT_EQ(texture.get_clear_color().a, 0);
    // The share of the texture that the area covers: 100 / 128 = 0.78125 and 30 / 32 = 0.9375.
    EXPECT_FLOAT_EQ(loader->texture_coordinate_scale.x, 0.78125f);
    EXPECT_FLOAT_EQ(loader->texture_coordinate_scale.y, 0.9375f);
    EXPECT_EQ(texture.calls, (std::vector<std::string>{"init", "load"}));
    // The text sits at the top of the area: rows 30 - 16 to 29.
    EXPECT_EQ(texture.upload_rows[0], 30 - 16);
    EXPECT_EQ(texture.uploads[0].pixels[3 + 0], 0);  // transparent where nothing is drawn
    EXPECT_EQ(loader->pending_bitmap, nullptr);
    EXPECT_EQ(loader->restored, 1);
    EXPECT_EQ(texture.get_original_width(), 0u);  // not set by this loader
}

TEST_F(Text_loader, Restore_device_needs_a_pending_bitmap) {
    EXPECT_EQ(loader->restore_device(), 0);
    EXPECT_TRUE(texture.calls.empty());
    EXPECT_EQ(loader->restored, 0);
}

// clear reaches the texture but leaves the drawn bitmap alone, so the device side can be restored
// without drawing the text again.
TEST_F(Text_loader, Clear_keeps_the_pending_bitmap_for_the_next_upload) {
    loader->restore_data();
    EXPECT_EQ(loader->clear(), 1);
    ASSERT_NE(loader->pending_bitmap, nullptr);
    EXPECT_EQ(loader->restore_device(), 1);
    EXPECT_EQ(texture.calls, (std::vector<std::string>{"clear", "init", "load"}));
}

TEST_F(Text_loader, Redraw_uploads_into_the_existing_texture) {
    loader->restore_data();
    loader->restore_device();
    loader->text = "Hi\nthere";
    loader->redraw();
    // A single init: redraw draws and uploads in one call and reuses the texture, whose size
    // depends on the unchanged area.
    EXPECT_EQ(texture.calls, (std::vector<std::string>{"init", "load", "load"}));
    EXPECT_EQ(texture.uploads[1].height, 16);  // the second line does not fit in 30
    EXPECT_EQ(texture.upload_rows[1], 30 - 16);
    EXPECT_EQ(texture.get_width(), 128u);
    EXPECT_EQ(loader->pending_bitmap, nullptr);
}

TEST_F(Text_loader, Empty_text_and_tiny_areas_still_give_a_texture) {
    struct Case {
        int w, h;
        unsigned pw, ph;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {64, 64, 64, 64}, {65, 17, 128, 32}, {-5, 100000, 1, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        loader->text = "";
        loader->area = Rect<int>(0, 0, c.w, c.h);
        loader->restore_data();
        EXPECT_EQ(loader->restore_device(), 1);
        EXPECT_EQ(texture.get_width(), c.pw);
        EXPECT_EQ(texture.get_height(), c.ph);
    }
}

TEST_F(Text_loader, Spacing_fields_are_taken_as_unsigned_and_clamped) {
    loader->text = "A\nB";
    loader->area = Rect<int>(0, 0, 100, 100);
    // As unsigned this is 4294967295, a huge gap and not one row less between the lines.
    loader->interline_spacing = static_cast<uint32_t>(-1);
    loader->restore_data();
    ASSERT_NE(loader->pending_bitmap, nullptr);
    EXPECT_EQ(loader->pending_bitmap->height, 16);  // the second line is pushed out of the area
    loader->interline_spacing = 4;
    loader->restore_data();
    // 16 + 4 + 16: two lines and the gap between them. The second restore_data replaces the bitmap
    // still pending from the first.
    EXPECT_EQ(loader->pending_bitmap->height, 36);
}
