/*
 * Draws through the GL renderer in a real window and compares the resulting pixels, GL state and
 * log text with expected values. The fixture opens a window for each test, and the tests then call
 * the renderer or its shaders directly. Most colour checks read the back buffer with window.pixel,
 * whose y runs upwards, while window_pixel reads the shown window, whose y runs downwards. Drawing
 * coordinates have their origin at the centre of the 800 by 480 screen, one unit to a pixel. Log
 * checks read Log.txt, which the renderer and its helpers write to.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_program.h"
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_2d.h"
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/support/renderer_window.h"
#include "support/test_support.h"

using zlt::graphics::Color;
using zlt::graphics::Rect;
using zlt::renderer::Renderer_way_type;

namespace {

using Pixel = std::array<int, 4>;

// Allows a difference of 2 in each colour channel for rounding in the blending and the frame
// buffer; alpha is not compared.
bool near(const Pixel& p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

std::string pixel_text(const Pixel& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// A failed window stops the test in SetUp, before its body can use the renderer, and prints the
// log as the reason.
struct Display_fixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(window.ok()) << zlt::test::read_file("Log.txt"); }
    zlt::renderer::Renderer_open_gl_es_2_0& renderer() { return window.renderer; }

    // Texels are four bytes each, red, green, blue, alpha, with the bottom row first. The tests
    // delete the texture themselves, while the window and its GL context still exist.
    zlt::renderer::Texture_open_gl_es_2_0_texture_standard* make_texture(int width, int height,
                                                                      const std::vector<unsigned char>& texels) {
        return window.make_texture(width, height, texels);
    }

    zlt::test::Renderer_window window;
};

// Only for names that yield a single value. GL_VIEWPORT, for one, writes four integers and would
// run past the variable.
GLint get_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

TEST_F(Display_fixture, clear_colour_reads_back) {
    // The packaged shaders build without a single error line.
    EXPECT_EQ(zlt::test::read_file("Log.txt").find("Error"), std::string::npos) << zlt::test::read_file("Log.txt");
    // The size is logged while the fixture sets the window up, so the line is already there when
    // the test body starts.
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Info : size setted screen size w = 800, h = 480"), std::string::npos);
    EXPECT_EQ(renderer().get_screen_size().x, 800u);
    EXPECT_EQ(renderer().get_screen_size().y, 480u);
    renderer().clear();
    // Two opposite corners and the centre show that the clear covers the whole screen. The default
    // colour 0.25, 0.35, 0.35 times 255 gives about 64, 89, 89.
    for (const Pixel& p : {window.pixel(0, 0), window.pixel(799, 479), window.pixel(400, 240)})
        EXPECT_TRUE(near(p, 64, 89, 89)) << pixel_text(p);
    renderer().set_clear_color(Color<float>(1.0f, 0.0f, 0.5f, 1.0f));
    renderer().clear();
    EXPECT_TRUE(near(window.pixel(10, 10), 255, 0, 128)) << pixel_text(window.pixel(10, 10));
}

TEST_F(Display_fixture, present_shows_the_frame_in_the_window) {
    renderer().set_clear_color(Color<float>(0.0f, 1.0f, 0.0f, 1.0f));
    // Windows of other test processes may cover this one between the
    // swap and the readback: a few frames give it a fair chance.
    std::array<int, 3> lower_left{}, upper_right{};
    // Up to 20 tries with a 50 ms pause between them, so a covered window costs about a second
    // before the checks below fail.
    for (int attempt = 0; attempt < 20; ++attempt) {
        window.raise();
        renderer().clear();
        // Lower left quarter red: y up on the screen, down in the window.
        renderer().draw_rect_color(Rect<float>(-400, -240, 400, 240), 0.0f, Color<unsigned char>(255, 0, 0, 255));
        renderer().present();
        // Window row 400 of 480 lies in the lower half, inside the red quarter; column 700, row
        // 100 lies in the green upper right.
        lower_left = window.window_pixel(100, 400);
        upper_right = window.window_pixel(700, 100);
        // Both points must be right in the same frame, which rules out a mix of an old and a new
        // picture.
        if (lower_left == std::array<int, 3>{255, 0, 0} && upper_right == std::array<int, 3>{0, 255, 0}) break;
        SDL_Delay(50);
    }
    EXPECT_EQ(lower_left, (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(upper_right, (std::array<int, 3>{0, 255, 0}));
}

TEST_F(Display_fixture, initial_state_and_blend_settings) {
    EXPECT_EQ(renderer().get_render_way_type(), Renderer_way_type::opaque);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // GL_LEQUAL lets a fragment at an equal depth pass, so a later draw at the same depth can
    // cover an earlier one.
    EXPECT_EQ(get_integer(GL_DEPTH_FUNC), GL_LEQUAL);
    renderer().set_render_way_type(Renderer_way_type::translucent);
    EXPECT_EQ(renderer().get_render_way_type(), Renderer_way_type::translucent);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(get_integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    renderer().set_render_way_type(Renderer_way_type::add);
    EXPECT_EQ(get_integer(GL_BLEND_DST_RGB), GL_ONE);
    // "sub" is stored and leaves the state of the way before.
    renderer().set_render_way_type(Renderer_way_type::sub);
    // The getter reports the way that was asked for even though the GL state still belongs to
    // "add", so the two checks below expect blending with GL_ONE.
    EXPECT_EQ(renderer().get_render_way_type(), Renderer_way_type::sub);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(get_integer(GL_BLEND_DST_RGB), GL_ONE);
}

// The scissor box has to follow the viewport because glClear ignores the viewport and is limited
// only by the scissor, when that test is enabled.
TEST_F(Display_fixture, viewport_sets_viewport_and_scissor_box) {
    renderer().set_viewport(Rect<uint32_t>(10, 20, 300, 200));
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 20, 300, 200}));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 20, 300, 200}));
    EXPECT_EQ(renderer().get_viewport().width, 300u);
    EXPECT_EQ(renderer().get_viewport().y, 20u);
}

TEST_F(Display_fixture, rect_of_two_pixels_lights_the_centre) {
    renderer().clear();
    renderer().draw_rect_color(Rect<float>(-1, -1, 2, 2), 0.0f, Color<unsigned char>(255, 255, 255, 255));
    // The square covers columns 399 and 400 and rows 239 and 240. Read from 396, 236, those become
    // indices 3 and 4 in both directions, so an offset of one pixel in the projection would fail
    // here.
    const std::vector<unsigned char> area = window.read_pixels(396, 236, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows are packed with four bytes a pixel: x = 3, y = 3 starts at (3 * 8 + 3) * 4 =
            // 108.
            const unsigned char* p = &area[(static_cast<size_t>(y) * 8 + x) * 4];
            const bool lit = (x == 3 || x == 4) && (y == 3 || y == 4);
            // Red alone tells the two apart: 255 in the white square, 64 in the clear colour.
            EXPECT_EQ(p[0], lit ? 255 : 64) << "pixel " << 396 + x << "," << 236 + y;
        }
}

TEST_F(Display_fixture, blend_ways_mix_as_expected) {
    struct Case {
        Renderer_way_type::Enum way;
        int r, g, b;
    };
    // Red at alpha 128 over the clear colour (64, 89, 89).
    const Case cases[] = {{Renderer_way_type::opaque, 255, 0, 0},
                          {Renderer_way_type::translucent, 160, 44, 44},
                          {Renderer_way_type::add, 192, 89, 89}};
    for (const Case& c : cases) {
        // The clear is safe to run with the previous case's blending still set, since glClear does
        // not blend.
        renderer().clear();
        renderer().set_render_way_type(c.way);
        renderer().draw_rect_color(Rect<float>(-50, -50, 100, 100), 0.0f, Color<unsigned char>(255, 0, 0, 128));
        const Pixel p = window.pixel(400, 240);
        EXPECT_TRUE(near(p, c.r, c.g, c.b)) << "way " << c.way << ": " << pixel_text(p);
        // Well outside the square, which spans 350 to 450 by 190 to 290, the clear colour must
        // remain.
        EXPECT_TRUE(near(window.pixel(100, 100), 64, 89, 89));
    }
}

TEST_F(Display_fixture, textures_draw_upright_through_the_colour_texture_program) {
    // Rows bottom up: two blue rows under two red rows.
    std::vector<unsigned char> texels;
    // The first eight texels are the lower two rows and get blue; the last eight get red.
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {static_cast<unsigned char>(i < 8 ? 0 : 255), 0, static_cast<unsigned char>(i < 8 ? 255 : 0), 255});
    auto* texture = make_texture(4, 4, texels);
    renderer().clear();
    renderer().draw_rect_color_texture(texture, Rect<float>(-40, -40, 80, 80), 0.0f, Rect<float>(0, 0, 1, 1),
                                       Color<unsigned char>(255, 255, 255, 255));
    // The square spans rows 200 to 280, 20 pixels to a texel row. Row 220 lies between the two
    // blue rows and row 260 between the two red ones, far from the colour change at 240.
    EXPECT_TRUE(near(window.pixel(400, 220), 0, 0, 255)) << pixel_text(window.pixel(400, 220));
    EXPECT_TRUE(near(window.pixel(400, 260), 255, 0, 0)) << pixel_text(window.pixel(400, 260));
    // The vertex colour multiplies the texel.
    renderer().draw_rect_color_texture(texture, Rect<float>(-40, -40, 80, 80), 0.0f, Rect<float>(0, 0, 1, 1),
                                       Color<unsigned char>(128, 128, 128, 255));
    // Red becomes 255 * 128 / 255 = 128. The texture is drawn again over itself without a clear in
    // between.
    EXPECT_TRUE(near(window.pixel(400, 260), 128, 0, 0)) << pixel_text(window.pixel(400, 260));
    delete texture;
}

TEST_F(Display_fixture, alpha_test_program_discards_below_the_reference) {
    // Left half alpha 64 (0.25), right half alpha 192 (0.75).
    std::vector<unsigned char> texels;
    // Colour is the same in all texels, so only alpha can make the two halves differ.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.insert(texels.end(), {200, 100, 50, static_cast<unsigned char>(x < 2 ? 64 : 192)});
    auto* texture = make_texture(4, 4, texels);
    renderer().clear();
    renderer().draw_rect_color_texture_alpha_func(texture, Rect<float>(-40, -40, 80, 80), 0.0f, Rect<float>(0, 0, 1, 1),
                                                  Color<unsigned char>(255, 255, 255, 255), 0.5f);
    // Column 370 falls in the left half, where 0.25 is below the reference 0.5, so the clear
    // colour shows. Column 430 has 0.75 and is drawn with its plain texel colour, as the default
    // way does not blend.
    EXPECT_TRUE(near(window.pixel(370, 240), 64, 89, 89)) << pixel_text(window.pixel(370, 240));
    EXPECT_TRUE(near(window.pixel(430, 240), 200, 100, 50)) << pixel_text(window.pixel(430, 240));
    delete texture;
}

TEST_F(Display_fixture, primitive_types_draw_triangles_lines_or_nothing) {
    // Calls the shader directly, without the renderer's rectangle helpers, so the test has to set
    // the program and the transform itself.
    zlt::renderer::Shader_color_2d* shader = renderer().get_shader_color();
    zlt::math::Matrix4x4 projection;
    // Scales 800 by 480 units to the clip range of -1 to 1, which makes one unit one pixel around
    // the centre.
    projection.m[0] = 2.0f / 800;
    projection.m[5] = 2.0f / 480;
    // The half units in the heights below put the lines on pixel centres: 240 + 20.5 is the middle
    // of row 260, and 240 - 19.5 the middle of row 220.
    auto vertex = [](float x, float y) { return zlt::graphics::Vertex_position_color{x, y, 0, 255, 255, 255, 255}; };
    // Two horizontal segments, 20 pixels above and below the centre.
    zlt::graphics::Vertex_position_color lines[4] = {vertex(-100, 20.5f), vertex(100, 20.5f), vertex(-100, -19.5f),
                                                     vertex(100, -19.5f)};
    renderer().clear();
    renderer().set_shader(shader);
    shader->set_transform(projection, zlt::math::Matrix4x4());
    shader->render_vertices(zlt::renderer::Renderer_primitive_type::lines, lines, 4);
    EXPECT_TRUE(near(window.pixel(400, 260), 255, 255, 255)) << pixel_text(window.pixel(400, 260));
    EXPECT_TRUE(near(window.pixel(400, 220), 255, 255, 255)) << pixel_text(window.pixel(400, 220));
    // The row between the segments stays clear, so the four vertices made two separate lines and
    // no filled shape.
    EXPECT_TRUE(near(window.pixel(400, 240), 64, 89, 89));
    renderer().clear();
    // A primitive type of 2 must draw nothing; the same vertices would otherwise light row 260
    // again.
    shader->render_vertices(static_cast<zlt::renderer::Renderer_primitive_type::Enum>(2), lines, 4);
    EXPECT_TRUE(near(window.pixel(400, 260), 64, 89, 89));
    renderer().present();
}

TEST_F(Display_fixture, transform_upload_inverts_the_view) {
    auto* shader = static_cast<zlt::renderer::Shader_open_gl_es_2_0_color_2d*>(renderer().get_shader_color());
    renderer().set_shader(shader);
    // Reads the matrix back from the GL program, so the checks see what was really uploaded.
    auto uploaded = [&] {
        std::vector<float> values(16);
        glGetUniformfv(shader->program.program, shader->transform_location, values.data());
        return values;
    };
    zlt::math::Matrix4x4 projection;
    projection.m[0] = 0.5f;
    // An entry off the diagonal makes a transposed upload visible: 0.25 would come back at index
    // 12.
    projection.m[3] = 0.25f;
    projection.m[5] = 2.0f;
    shader->set_transform(projection, zlt::math::Matrix4x4());
    EXPECT_EQ(uploaded(), std::vector<float>(projection.m, projection.m + 16));

    zlt::math::Matrix4x4 view;
    view.set_translate(5, 7, 0);
    // The view describes where the camera stands, so the uploaded matrix moves the scene the other
    // way: 5, 7 becomes -5, -7.
    shader->set_transform(zlt::math::Matrix4x4(), view);
    zlt::math::Matrix4x4 expected;
    expected.set_translate(-5, -7, 0);
    EXPECT_EQ(uploaded(), std::vector<float>(expected.m, expected.m + 16));

    view.set_rotate_z(static_cast<float>(M_PI / 2));
    shader->set_transform(zlt::math::Matrix4x4(), view);
    expected.set_rotate_z(static_cast<float>(-M_PI / 2));
    const std::vector<float> values = uploaded();
    // Sine and cosine of a quarter turn are rounded, so this compares with a tolerance where the
    // cases above compare exactly.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(values[i], expected.m[i], 1e-6) << i;
    renderer().set_shader(nullptr);
}

TEST_F(Display_fixture, set_texture_null_leaves_unit_0_bound) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0);
    // A name other than 0 is bound first, so that an unbinding by set_texture(nullptr) would show
    // in the readback.
    glBindTexture(GL_TEXTURE_2D, name);
    zlt::renderer::Shader_color_texture* shader = renderer().get_shader_color_texture();
    renderer().set_shader(shader);
    shader->set_texture(nullptr);
    EXPECT_EQ(static_cast<GLuint>(get_integer(GL_TEXTURE_BINDING_2D)), name);
    renderer().set_shader(nullptr);
    glDeleteTextures(1, &name);
}

TEST_F(Display_fixture, init_again_terminates_first_and_works) {
    const uint32_t before = static_cast<zlt::renderer::Shader_open_gl_es_2_0_color_2d*>(renderer().get_shader_color())->program.program;
    EXPECT_NE(before, 0u);
    // The same window handle is used while the renderer is still initialised, so init has to
    // release its old GL objects and build new ones.
    ASSERT_TRUE(renderer().init(window.handle, 800, 480));
    EXPECT_TRUE(renderer().is_initialized());
    // Checked against 0 and not against the earlier name, because GL may give out the same number
    // again.
    EXPECT_NE(static_cast<zlt::renderer::Shader_open_gl_es_2_0_color_2d*>(renderer().get_shader_color())->program.program, 0u);
    renderer().clear();
    renderer().draw_rect_color(Rect<float>(-10, -10, 20, 20), 0.0f, Color<unsigned char>(0, 255, 0, 255));
    EXPECT_TRUE(near(window.pixel(400, 240), 0, 255, 0));
    EXPECT_TRUE(near(window.pixel(0, 0), 64, 89, 89));
    renderer().present();
}

TEST_F(Display_fixture, shader_build_failures_are_logged) {
    zlt::test::write_file("resources/shaders/broken_vs.txt", "this is not GLSL");
    zlt::test::write_file("resources/shaders/ok_vs.txt", "attribute vec3 vPosition; void main() { gl_Position = vec4(vPosition, 1.0); }");
    // Compiles on its own but reads a varying that ok_vs.txt never declares, so the fault appears
    // only when the two are linked.
    zlt::test::write_file("resources/shaders/needs_varying_ps.txt",
                          "precision mediump float; varying vec4 missing; void main() { gl_FragColor = missing; }");
    zlt::system::Resource_reader reader;
    zlt::renderer::Open_gl_es_2_0_shader_program program;
    // A marker value that shows whether a failed build touches the field.
    program.program = 4242;
    // Remembers the length of the log so that the searches below see only what this test adds.
    const size_t start = zlt::test::read_file("Log.txt").size();
    program.create_shader_from_resource_path(reader, "shaders/broken_vs.txt", "shaders/needs_varying_ps.txt");
    // A shader that fails to compile leaves the old program name in place, whereas the link
    // failure further down sets it to 0.
    EXPECT_EQ(program.program, 4242u);
    std::string log = zlt::test::read_file("Log.txt").substr(start);
    EXPECT_NE(log.find("Error : compile error: "), std::string::npos) << log;
    EXPECT_NE(log.find("Error : cannot create vertex shader.  file:renderer/open_gl_es_2_0/open_gl_es_2_0_shader_program, line:"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("cannot create fragment shader"), std::string::npos);

    program.create_shader_from_resource_path(reader, "shaders/ok_vs.txt", "shaders/needs_varying_ps.txt");
    EXPECT_EQ(program.program, 0u);
    log = zlt::test::read_file("Log.txt").substr(start);
    EXPECT_NE(log.find("Error : link error: "), std::string::npos) << log;
}

TEST_F(Display_fixture, check_error_logs_each_pending_error_once) {
    // With no error pending, the check must write nothing.
    zlt::renderer::Open_gl_es_2_0_utility::check_error("glFlush", "renderer/x", 3);
    const std::string before = zlt::test::read_file("Log.txt");
    EXPECT_EQ(before.find("glError"), std::string::npos);
    // Not a capability GL knows, so it raises GL_INVALID_ENUM, which is the 0x500 in the expected
    // line.
    glEnable(0x1234);
    zlt::renderer::Open_gl_es_2_0_utility::check_error("glEnable", "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0", 12);
    // The first check took the error out of GL, so this one, told apart by its number 13, finds
    // none and stays silent.
    zlt::renderer::Open_gl_es_2_0_utility::check_error("glEnable", "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0", 13);
    const std::string log = zlt::test::read_file("Log.txt");
    const std::string line = "Error : after glEnable glError (0x500).  file:renderer/open_gl_es_2_0/renderer_open_gl_es_2_0, line:12.\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("line:13."), std::string::npos) << log;
}
