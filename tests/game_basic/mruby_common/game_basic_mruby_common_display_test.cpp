// The script API on a root scene in a real window: textures a load makes
// from PNG, JPEG and TGA materials and their sizes, and the frame-rate box
// that draw_fps_mode shows and a resize hides again (pixels read back).
#include <GLES2/gl2.h>
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/main_window/main_window_sdl.h"
#include "game_basic/scene/display_main_window.h"
#include "game_basic/mruby_common/game_fixture.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "graphics/support/image_writer.h"
#include "renderer/support/renderer_window.h"
#include "system/limits.h"
#include "system/memory_budget.h"
#include "world/world_object_generator.h"

namespace zlt::test {
namespace {

class Display_script_test : public Game_fixture {
protected:
    void before_first_step() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        window = test::open_display_main_window(800, 480);
        ASSERT_TRUE(window) << log_text();
        root->set_main_window(window.get());
    }
    void TearDown() override {
        Game_fixture::TearDown();
        window.reset();
        SDL_Quit();
    }

    // Frames until no loading phase runs and nothing waits for a restore.
    void frames_until_loaded() {
        ASSERT_TRUE(frames_until([this] { return !root->is_loading() && !root->is_restore_pending(); }));
    }

    std::array<int, 3> pixel(int x, int y) {
        unsigned char p[4] = {0, 0, 0, 0};
        gles_renderer(*window).flush_drawing();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    // Light pixels in the box's area (its text).
    int lit_in_box() {
        std::vector<unsigned char> p(300 * 80 * 4);
        gles_renderer(*window).flush_drawing();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(10, 480 - 90, 300, 80, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        int n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            if (p[i] > 200 && p[i + 1] > 200 && p[i + 2] > 200) ++n;
        return n;
    }

    // The window's back buffer as a PNG in the screenshot directory.
    void save_screen(const std::string& name) {
        Png_picture picture;
        picture.width = 800;
        picture.height = 480;
        std::vector<unsigned char> pixels(800 * 480 * 4);
        gles_renderer(*window).flush_drawing();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int row = 479; row >= 0; --row)
            picture.rows.emplace_back(pixels.begin() + row * 800 * 4, pixels.begin() + (row + 1) * 800 * 4);
        const char* dir = std::getenv("ZLT_SCREENSHOT_DIR");
        write_file(std::string(dir != nullptr ? dir : ".") + "/" + name, write_png(picture));
    }

    std::unique_ptr<framework::Main_window> window;
};

Png_picture grey_png(uint32_t width, uint32_t height) {
    Png_picture picture;
    picture.width = width;
    picture.height = height;
    picture.rows.assign(height, std::vector<unsigned char>(width * 4, 200));
    return picture;
}

TEST_F(Display_script_test, a_load_makes_textures_of_image_materials_only) {
    write_file("cache/bg.png", write_png(grey_png(100, 50)));
    write_file("cache/photo.jpg", write_jpeg(30, 20, 3, std::vector<unsigned char>(30 * 20 * 3, 90)));
    write_file("cache/mark.tga", tga_header(0, 0, 2, 0, 0, 8, 4, 32) + std::string(8 * 4 * 4, '\x7f'));
    write_file("cache/sound.mp3", "ID3 not a picture");
    auto* resources = root->get_default_object<game_basic::Game_basic_object_resource_info>();
    resources->add_material(1, "cache/bg.png", "12:bg", "png");
    resources->add_material(2, "cache/bg.png", "12:bg_upper", "PNG");
    resources->add_material(3, "cache/photo.jpg", "12:photo", "jpg");
    resources->add_material(4, "cache/photo.jpg", "12:photo_upper", "JPEG");
    resources->add_material(5, "cache/mark.tga", "12:mark", "tga");
    resources->add_material(6, "cache/sound.mp3", "12:sound", "mp3");
    load_library();
    ASSERT_TRUE(run_in(12, "names = [:bg, :bg_upper, :photo, :photo_upper, :mark, :sound, :never]\n"
                           "game.loading { |l| names.each { |n| l.add(n, n.to_s) } }\n"
                           "game.on_init { s = ZoltaCommonScene.new; "
                           "$sizes = names.map { |n| [s.get_texture_width(n), s.get_texture_height(n)] } }"));
    ASSERT_TRUE(frames_until([this] { return query("$sizes.nil?") == "false"; }, 2000));
    EXPECT_EQ(query("$sizes"), "[[100, 50], [100, 50], [30, 20], [30, 20], [8, 4], [nil, nil], [nil, nil]]");
}

TEST_F(Display_script_test, draw_fps_mode_shows_the_box_until_a_resize) {
    load_library();
    frames_until_loaded();
    // A white page behind everything, so that the half-transparent black box shows.
    world::World_scene::Reference page = root->get_first_object_generator()->new_item_box_sprite_color(
        graphics::Rect<float>(-400.0f, -240.0f, 800.0f, 480.0f), graphics::Color<unsigned char>(255, 255, 255, 255));
    root->get_first_world()->default_space->root->add_child(page);
    // A corner of the box (10 px from the window's top-left, 300 x 80) away from the label's text.
    const int x = 300;
    const int y = 480 - 85;
    frame();
    expect_rgb(pixel(x, y), 255, 255, 255, 2, "hidden at first");

    ASSERT_TRUE(run("game.draw_fps_mode(true)"));
    frame();
    const std::array<int, 3> shown = pixel(x, y);
    EXPECT_LT(shown[0], 160) << shown[0];
    EXPECT_GT(shown[0], 100) << shown[0];
    expect_rgb(pixel(400, 240), 255, 255, 255, 2, "outside the box");
    // The label below the box shows once its first second is counted.
    EXPECT_TRUE(frames_until([this] { return lit_in_box() > 20; })) << lit_in_box();
    save_screen("draw_fps_mode.png");

    window->renderer.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
    root->window_resize(800, 480);
    frames_until_loaded();
    frame();
    expect_rgb(pixel(x, y), 255, 255, 255, 2, "hidden by the resize");
}

// A game's textures count against its memory budget: those whose pixels
// would pass it are not read, and the load that asked for them raises
// NoMemoryError naming them; the game goes on with the others.
class Display_budget_test : public Display_script_test {
protected:
    void SetUp() override {
        limits.script_memory_bytes = 16 << 20;
        Display_script_test::SetUp();
    }
};

TEST_F(Display_budget_test, textures_past_the_budget_are_refused_with_a_no_memory_error) {
    // 4 MiB of pixels each: three fit in 16 MiB beside the scripts, four do not.
    write_file("cache/big.png", write_png(grey_png(1024, 1024)));
    root->get_default_object<game_basic::Game_basic_object_resource_info>()->add_material(1, "cache/big.png",
                                                                                         "12:big", "png");
    load_library();
    ASSERT_TRUE(run_in(12, "[:a, :b, :c, :d, :e].each { |n| loader_add(n, 'big') }\n"
                           "$r = begin; loader_load; :loaded; rescue NoMemoryError => e; e.message; end"));
    const std::string refused = query("$r");
    EXPECT_NE(refused.find("loader load: the images of "), std::string::npos) << refused;
    EXPECT_NE(refused.find(" would pass the game's memory budget of 16 MiB."), std::string::npos) << refused;
    // Which ones had room depends on the order the worker read them in.
    ASSERT_TRUE(run("s = ZoltaCommonScene.new; $widths = [:a, :b, :c, :d, :e].map { |n| s.get_texture_width(n) }\n"
                    "$refused = [:a, :b, :c, :d, :e].select { |n| s.get_texture_width(n) == 0 }"));
    EXPECT_EQ(query("[$widths.count(1024), $widths.count(0)]"), "[3, 2]");
    EXPECT_EQ(query("$r.include?(\"the images of #{$refused.join(', ')} would\")"), "true");
    EXPECT_NE(log_text().find("reason = it would pass the game's memory budget of 16 MiB"), std::string::npos);
    EXPECT_LE(host->get_memory_budget()->get_used(), uint64_t{16} << 20);
    // Replaced by a small image, a refused name is read again.
    write_file("cache/small.png", write_png(grey_png(10, 10)));
    root->get_default_object<game_basic::Game_basic_object_resource_info>()->add_material(2, "cache/small.png",
                                                                                         "12:small", "png");
    ASSERT_TRUE(run_in(12, "loader_add($refused.first, 'small'); loader_load"));
    EXPECT_EQ(query("ZoltaCommonScene.new.get_texture_width($refused.first)"), "10");
}

// The root scene's image_pixels bounds the game's textures: one past it is
// refused from its header, and the game goes on with the others.
class Display_image_pixels_test : public Display_script_test {
protected:
    void SetUp() override {
        limits.image_pixels = 65536;
        Display_script_test::SetUp();
    }
};

TEST_F(Display_image_pixels_test, textures_past_the_limits_pixels_are_refused) {
    write_file("cache/wide.png", write_png(grey_png(300, 300)));
    write_file("cache/fits.png", write_png(grey_png(256, 256)));
    auto* resources = root->get_default_object<game_basic::Game_basic_object_resource_info>();
    resources->add_material(1, "cache/wide.png", "12:wide", "png");
    resources->add_material(2, "cache/fits.png", "12:fits", "png");
    load_library();
    ASSERT_TRUE(run_in(12, "loader_add(:wide, 'wide'); loader_add(:fits, 'fits'); loader_load\n"
                           "s = ZoltaCommonScene.new\n"
                           "$widths = [s.get_texture_width(:wide), s.get_texture_width(:fits)]"));
    EXPECT_EQ(query("$widths"), "[0, 256]");
    EXPECT_NE(log_text().find("Error : Bitmap_loader_png: refused an image of 300 x 300 pixels, beyond the size limit "
                              "of 65536 pixels (image_pixels)"),
              std::string::npos)
        << log_text();
    EXPECT_TRUE(host->get_error_text().empty()) << host->get_error_text();
}

// A text sprite's texture is made on the main thread at its first frame:
// one whose pixels have no room is left out with a line, and one made holds
// its share of the budget while its pixels are kept.
TEST_F(Display_budget_test, text_textures_are_charged_while_they_live) {
    load_library();
    frames_until_loaded();
    const auto budget = host->get_memory_budget();
    ASSERT_TRUE(run("$big = scene_add(:text, text: 'big').set_src_size(2048, 2048).copy_rect(0, 0)"));
    ASSERT_TRUE(frames_until([this] { return log_text().find("sprite text: ") != std::string::npos; }));
    EXPECT_NE(log_text().find("Error : sprite text: a text area of 2048 x 2048 would pass the game's memory budget "
                              "of 16 MiB; the sprite shows no text."),
              std::string::npos);
    const uint64_t before = budget->get_used();
    ASSERT_TRUE(run("$small = scene_add(:text, text: 'small').set_src_size(1000, 1000).copy_rect(0, 0)"));
    EXPECT_TRUE(frames_until([&] { return budget->get_used() >= before + (uint64_t{4} << 20); }));
    EXPECT_LE(budget->get_used(), uint64_t{16} << 20);
}

// What a project held against its budget (its interpreter, sprites,
// textures, a save not written yet and a loaded text) goes with its objects,
// and the next project is handed a budget of its own, whole.
TEST_F(Display_budget_test, a_projects_budget_is_whole_again_once_its_objects_are_gone) {
    write_file("cache/pic.png", write_png(grey_png(100, 100)));
    root->get_default_object<game_basic::Game_basic_object_resource_info>()->add_material(1, "cache/pic.png",
                                                                                         "12:pic", "png");
    start_scripts();
    const std::shared_ptr<system::Memory_budget> budget = root->get_memory_budget();
    ASSERT_EQ(host->get_memory_budget(), budget);
    ASSERT_TRUE(run_in(12, "loader_add(:a, 'pic'); loader_add(:b, 'pic')\n"
                           "L.save_data('read', 'r' * 300_000); loader_load\n"
                           "L.load_data(:read, 'read'); loader_load\n"
                           "$s = ZoltaCommonScene.new; 50.times { $s.add(:image, texture: :a) }\n"
                           "L.save_data('pending', 'p' * 200_000)"));
    frame();
    EXPECT_EQ(query("game.loaded_data[:read].size"), "300000");
    EXPECT_TRUE(host->get_error_text().empty()) << host->get_error_text();
    // 50 sprites, two textures of 128 x 128 padded pixels and the two texts beside the scripts.
    EXPECT_GT(budget->get_used(),
              50 * game_basic::Game_basic_object_sprite_pool::sprite_engine_bytes + 2 * 128 * 128 * 4 + 500000);
    // The project ends as the player ends one: every object of it goes.
    root->reset();
    EXPECT_EQ(budget->get_used(), 0u);
    const std::shared_ptr<system::Memory_budget> next = root->get_memory_budget();
    ASSERT_NE(next, budget);
    EXPECT_EQ(next->get_used(), 0u);
    EXPECT_EQ(next->get_limit(), budget->get_limit());
    host = root->get_default_object<Host>();
    api = root->get_default_object<Api>();
    EXPECT_EQ(host->get_memory_budget(), next);
    ASSERT_TRUE(run("$big = 'y' * (12 << 20); $big.size"));
    EXPECT_EQ(query("$big.size"), std::to_string(12 << 20));
}

}  // namespace
}  // namespace zlt::test
