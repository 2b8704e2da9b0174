// The root scene in a real main window: textures come back after a resize
// and after a re-activation, a frame with widgets and the loading bar, and
// the graphics library's errors in the log.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/main_window/main_window_sdl.h"
#include "game_basic/scene/display_main_window.h"
#include "game_basic/scene/game_basic_loading_default_template.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "gui/gui_behavior_button.h"
#include "gui/gui_behavior_label.h"
#include "gui/gui_generator.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/support/renderer_window.h"
#include "renderer/texture_pool.h"
#include "world/world_object_generator.h"

using namespace zlt;
using graphics::Color;
using graphics::Rect;
using test::Recording_subscene;

namespace {

// RGBA rows, bottom row first as glReadPixels gives them.
bool write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& bottom_up) {
    // libpng's simplified API wants the structure zeroed and its version set before use, hence the
    // empty braces. The call at the end returns zero on failure, which becomes false here.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride tells libpng that the first row in memory is the bottom row of the
    // picture, so frames read by glReadPixels come out upright without being copied. The buffer
    // pointer still names the start of memory. For a width of 800 the stride is -3200.
    const png_int_32 stride = -static_cast<png_int_32>(width * 4);
    return png_image_write_to_file(&image, path.c_str(), 0, bottom_up.data(), stride, nullptr) != 0;
}

class Display_root_scene : public game_basic::Game_basic_root_scene {
public:
    // reset() goes first, since it drops the registered objects and queued commands and builds new
    // worlds for the sub-scene to start in. The loading phase started last is the one
    // step_until_loaded() waits for in SetUp().
    void change_subscene_from_name(const std::string& name) override {
        reset();
        set_subscene(new Recording_subscene(name));
        start_loading_phase();
    }
};

struct Root_scene_display : testing::Test {
    void SetUp() override {
        // The last argument decides who wins: 0 keeps an audio driver already chosen in the
        // environment, 1 replaces the video driver. Both must be set before the window is opened,
        // because SDL reads them when its subsystems start.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        test::trace().clear();
        window = test::open_display_main_window(800, 480);
        // A fatal failure here leaves SetUp() and googletest skips the test body, so the bodies
        // may use window and scene unchecked. TearDown() still runs, and resetting a null window
        // does nothing.
        ASSERT_TRUE(window) << test::log_text();
        scene = new Display_root_scene();
        window->set_event_handler(scene);
        // The name is only stored here; the first step() performs the switch, which builds the
        // worlds. That is why set_viewport() comes after the loading, when there are worlds to
        // fit.
        scene->set_pending_subscene_name("game_play");
        step_until_loaded();
        scene->set_viewport(800, 480);
    }
    void TearDown() override {
        window.reset();
        SDL_Quit();
    }

    // Both flags are needed because a pending restore is not yet a loading phase: window_resize()
    // only marks it, and a later step() runs it and begins the phase. The assertion returns from
    // this helper alone, so a caller goes on after a timeout.
    void step_until_loaded() {
        ASSERT_TRUE(test::wait_for([&] {
            scene->step();
            return !scene->is_loading() && !scene->is_restore_pending();
        }));
    }

    std::vector<unsigned char> read_pixels(int x, int y, int w, int h) {
        std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
        // Drawing still held back by the renderer has to reach the frame buffer before it is read.
        // Pack alignment 1 means rows without padding, matching the w * h * 4 bytes allocated
        // above.
        test::gles_renderer(*window).flush_drawing();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // Coordinates count from the bottom left corner, as in OpenGL, so (400, 240) is the middle of
    // the 800 x 480 window. The alpha byte is left out.
    std::array<int, 3> pixel(int x, int y) {
        std::vector<unsigned char> p = read_pixels(x, y, 1, 1);
        return {p[0], p[1], p[2]};
    }

    // A 4 x 4 picture of one colour as a local file.
    void write_picture(const std::string& path, Color<unsigned char> c) {
        // Sixteen texels of four bytes make the 64 bytes of a 4 x 4 picture. With one colour
        // throughout, neither row order nor texture filtering can change the pixel that a test
        // reads.
        std::vector<unsigned char> texels;
        for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {c.r, c.g, c.b, c.a});
        ASSERT_TRUE(write_png(path, 4, 4, texels));
    }

    // A box in the drawn world showing the pooled texture `name`, centred.
    boost::shared_ptr<renderer::Texture_base> textured_box(const std::string& name, const std::string& path) {
        boost::shared_ptr<renderer::Texture_base> texture =
            scene->get_texture_pool()->create_standard_local_file_image(name, path);
        // World coordinates have their origin in the middle of the screen. With an 800 x 480
        // viewport in a window of that size the box covers pixels 350 to 450 by 190 to 290, so
        // (400, 240) hits it and (10, 10) shows background.
        world::World_scene::Reference box = scene->get_first_object_generator()->new_item_box_sprite(
            texture, Rect<float>(-50, -50, 100, 100), Color<unsigned char>(255, 255, 255, 255),
            Rect<float>(0, 0, 1, 1));
        box->value.sprite_reference->render_way_type = renderer::Renderer_way_type::opaque;
        scene->get_first_world()->default_space->root->add_child(box);
        return texture;
    }

    // The cast is unchecked, so the pointer must be a standard texture of the OpenGL ES 2.0
    // renderer. A name of 0 means that no texture object exists on the device.
    static uint32_t name_of(const boost::shared_ptr<renderer::Texture_base>& texture) {
        return static_cast<renderer::Texture_open_gl_es_2_0_texture_standard*>(texture.get())->get_graphics_name();
    }

    std::unique_ptr<framework::Main_window> window;
    Display_root_scene* scene = nullptr;  // owned by the window
};

}  // namespace

TEST_F(Root_scene_display, a_resize_rebuilds_the_textures_from_their_files_and_ends_its_loading_phase) {
    write_picture("picture.png", Color<unsigned char>(255, 0, 0, 255));
    boost::shared_ptr<renderer::Texture_base> texture = textured_box("picture", "picture.png");
    // New resources get their device objects through restore_only_need.
    scene->restore_only_need();
    step_until_loaded();
    // One more frame after the phase has ended, so that the pixels below come from a game frame
    // and not from the loading screen.
    scene->step();
    ASSERT_NE(name_of(texture), 0u);
    zlt::test::expect_rgb(pixel(400, 240), 255, 0, 0, 2, "before the resize");
    zlt::test::expect_rgb(pixel(10, 10), 0, 0, 0, 2, "background");
    // A resize keeps the context, so only a texture read again shows the new file.
    write_picture("picture.png", Color<unsigned char>(0, 0, 255, 255));

    // What the main loop does on a resize, then the frames that follow.
    window->renderer.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
    // The size is the one the window already has, so the viewport stays put and the pixel
    // positions remain valid. What is left to observe is the restore: marked here, then run by the
    // next step(), which turns it into a loading phase.
    scene->window_resize(800, 480);
    EXPECT_TRUE(scene->is_restore_pending());
    scene->step();
    EXPECT_FALSE(scene->is_restore_pending());
    EXPECT_TRUE(scene->is_loading());
    step_until_loaded();
    EXPECT_TRUE(test::traced("game_play.init_end"));
    scene->step();
    ASSERT_NE(name_of(texture), 0u);
    zlt::test::expect_rgb(pixel(400, 240), 0, 0, 255, 2, "after the restore");
}

TEST_F(Root_scene_display, after_a_re_activation_old_names_are_dropped_not_deleted_in_the_new_context) {
    write_picture("green.png", Color<unsigned char>(0, 255, 0, 255));
    boost::shared_ptr<renderer::Texture_base> texture = textured_box("green", "green.png");
    scene->restore_only_need();
    step_until_loaded();
    const uint32_t old_name = name_of(texture);
    ASSERT_NE(old_name, 0u);

    // The device is rebuilt; a texture made in the new context before the
    // restore may get the number the old texture had.
    window->renderer.terminate();
    renderer::Renderer_open_gl_es_2_0::Native_handle handle;
    ASSERT_TRUE(window->get_native_handle(handle));
    ASSERT_TRUE(window->renderer.init(handle, 800, 480));
    // Texture names belong to a context and a new context hands them out afresh, so this texture
    // can receive the same number as old_name. If restore() deleted the old number in the new
    // context, this texture would vanish and glIsTexture() would report GL_FALSE.
    std::unique_ptr<renderer::Texture_standard> fresh(window->renderer.get_texture_standard());
    fresh->set_format(1);
    fresh->set_width(4);
    fresh->set_height(4);
    fresh->init();
    const uint32_t fresh_name =
        static_cast<renderer::Texture_open_gl_es_2_0_texture_standard*>(fresh.get())->get_graphics_name();
    ASSERT_NE(fresh_name, 0u);
    scene->restore();
    EXPECT_EQ(glIsTexture(fresh_name), GL_TRUE) << "old name " << old_name << ", new " << fresh_name;
    step_until_loaded();
    scene->step();
    zlt::test::expect_rgb(pixel(400, 240), 0, 255, 0, 2, "after the re-activation");
    // Asked again because the loading phase and a drawn frame have passed since the first check,
    // and neither may delete the unrelated texture.
    EXPECT_EQ(glIsTexture(fresh_name), GL_TRUE);
}

TEST_F(Root_scene_display, a_frame_with_a_label_a_button_and_the_loading_bar) {
    world::World_scene* drawn = scene->get_first_world();
    gui::GUI_generator* widgets = scene->get_first_widget_generator();
    // In pixels the label covers 100 to 500 by 340 to 380, offset by half the window from its
    // world rectangle. The read of the label text below uses exactly that area.
    world::World_scene::Reference label =
        gui::GUI_behavior_label::create(drawn, widgets->window, widgets->generator, Rect<int>(-300, 100, 400, 40),
                                        boost::shared_ptr<world::World_object_behavior_base>());
    ASSERT_TRUE(label.is_available());
    auto* label_behavior = dynamic_cast<gui::GUI_behavior_label*>(label->value.behavior.get());
    ASSERT_NE(label_behavior, nullptr);
    label_behavior->loader->text = "Root scene label";
    label_behavior->loader->point_size = 28;
    label_behavior->redraw_requested = 1;
    drawn->default_space->root->add_child(label);
    world::World_scene::Reference button = gui::GUI_behavior_button::create(
        drawn, widgets->window, widgets->generator, boost::shared_ptr<renderer::Texture_base>(),
        Rect<float>(-150, -90, 300, 80), Color<unsigned char>(40, 90, 200, 255), Rect<float>(0, 0, 1, 1), 1,
        Rect<int>(-130, -75, 260, 50), "Button", Color<unsigned char>(255, 255, 255, 255), 28,
        boost::shared_ptr<world::World_object_behavior_base>(new gui::GUI_behavior_button()));
    ASSERT_TRUE(button.is_available());
    drawn->default_space->root->add_child(button);
    scene->step();
    scene->step();
    std::vector<unsigned char> game_frame = read_pixels(0, 0, 800, 480);
    // The button covers pixels 250 to 550 by 150 to 230 and its text area starts at (270, 165).
    // The point (260, 155) therefore lies in the border, where no letter can cover the button
    // colour.
    zlt::test::expect_rgb(pixel(400 - 140, 240 - 85), 40, 90, 200, 2, "button box");
    int lit = 0;
    std::vector<unsigned char> text = read_pixels(100, 340, 400, 40);
    for (size_t i = 0; i + 3 < text.size(); i += 4)
        if (text[i] > 128 && text[i + 1] > 128 && text[i + 2] > 128) ++lit;
    EXPECT_GT(lit, 50) << "label text";

    // A loading phase with a busy worker: one job added, half done.
    test::Gate_job gate;
    // The gate keeps the worker busy until it is opened, which holds the loading screen in place
    // for the reads below. It is a local object, so it must be opened and the phase finished
    // before the test returns.
    scene->get_worker().add_job_to_queue(&gate);
    scene->set_job_progress(0.5f);
    scene->start_loading_phase();
    scene->step();
    std::vector<unsigned char> loading_frame = read_pixels(0, 0, 800, 480);
    // The fill spans (6 - 400) to 397 * 0.5 + that, in the bar's middle row.
    zlt::test::expect_rgb(pixel(100, 240), 255, 255, 255, 2, "bar fill");
    // At half progress the fill is 397 wide and centred at -197, which is roughly pixel 5 to 402.
    // So x = 100 is filled and x = 600 is not. The frame is 16 high around the middle, rows 232 to
    // 247, which makes 247 its top row.
    zlt::test::expect_rgb(pixel(600, 240), 0, 0, 0, 2, "bar inside, not filled");
    zlt::test::expect_rgb(pixel(600, 247), 255, 255, 255, 2, "bar frame");
    zlt::test::expect_rgb(pixel(400, 100), 0, 0, 0, 2, "loading background");
    gate.open.store(1);
    step_until_loaded();

    // The game frame above the loading frame, for a person to look at.
    std::vector<unsigned char> both = loading_frame;
    // Four rows of 800 RGBA pixels in grey. The height passed below is 480 + 4 + 480 = 964. Rows
    // run from the bottom up, so the loading frame appended first ends up underneath.
    const std::vector<unsigned char> divider(800 * 4 * 4, 128);
    both.insert(both.end(), divider.begin(), divider.end());
    both.insert(both.end(), game_frame.begin(), game_frame.end());
    const char* dir = std::getenv("ZLT_SCREENSHOT_DIR");
    EXPECT_TRUE(write_png(std::string(dir != nullptr ? dir : ".") + "/issue9_screenshot.png", 800, 964, both));
}

TEST_F(Root_scene_display, an_error_left_pending_by_the_graphics_library_is_logged_by_the_next_frame) {
    // 0 is no valid capability, so OpenGL records GL_INVALID_ENUM, 0x500, and keeps it until
    // glGetError() is called. The next step() finds it before clearing the screen.
    glEnable(0);
    scene->step();
    const std::string log = test::log_text();
    EXPECT_NE(log.find("Error : after ??? world_scene->get_renderer()->clear() pre glError (0x500).  "
                       "file:game_basic/scene/game_basic_root_scene, line:908.\n"),
              std::string::npos)
        << log;
    // Read once: the next frame has nothing to say.
    scene->step();
    const std::string later = test::log_text();
    // The search starts one character past the first match, so it succeeds only if a second error
    // line was written.
    EXPECT_EQ(later.find("glError", log.find("glError") + 1), std::string::npos) << later;
}
