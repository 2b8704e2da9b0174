// Bunnymark: N textured, alpha-blended 32x32 sprites that move every frame.
//   sprite_bunnymark MODE N [seconds, or -frames]
// "sprite" draws them through the sprite renderer, "raw" through a minimal
// GLES 2.0 program of this file in one draw call on the same window, its
// six vertices a quad indexed as the renderer indexes them; "raw-depth" the
// same with the depth test on, "raw-arrays" without indices; "raw-tint" and
// "raw-depth-tint" multiply a per-vertex colour of four normalised bytes into
// every texel, as the renderer does; each prints "fps <value>".
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bunnymark_frames.h"
#include "geometry/transform_2d_pool.h"
#include "graphics/bitmap.h"
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/sprite/sprite_renderer.h"

namespace {

using bunnymark::make_bunny_pixels;
using bunnymark::measure;

const int screen_w = 800, screen_h = 600;

// Position is the sprite's centre, and velocity is in pixels per frame, not per second, so a
// faster run moves the bunnies faster.
struct Bunny {
    float x, y, vx, vy;
};

// The same generator and motion as bunnymark.lua.
struct Random {
    // The state stays below 2^31 and so does the multiplier, so the product fits in 64 bits
    // without wrapping.
    unsigned long long state = 12345;
    float next() {  // [0, 1)
        state = (state * 1103515245ULL + 12345ULL) % 2147483648ULL;
        return static_cast<float>(state) / 2147483648.0f;
    }
};

// A fresh generator with its fixed seed serves each call, so every mode starts from the same
// bunnies. The order of the four draws per bunny matters: changing it changes the whole scene.
std::vector<Bunny> make_bunnies(int n) {
    Random random;
    std::vector<Bunny> bunnies(static_cast<size_t>(n));
    for (Bunny& b : bunnies) {
        b.x = random.next() * screen_w;
        b.y = random.next() * screen_h;
        b.vx = random.next() * 10.0f - 5.0f;
        b.vy = random.next() * 10.0f - 5.0f;
    }
    return bunnies;
}

// One frame of motion, with y pointing up and gravity taking 0.5 from vy. Clamping to the edge
// before turning vx round keeps a bunny from being caught outside and flipped again in the next
// frame.
void move(Bunny& b) {
    b.x += b.vx;
    b.y += b.vy;
    b.vy -= 0.5f;
    if (b.x < 0) {
        b.x = 0;
        b.vx = -b.vx;
    } else if (b.x > screen_w) {
        b.x = screen_w;
        b.vx = -b.vx;
    }
    if (b.y < 0) {
        b.y = 0;
        b.vy = -b.vy * 0.85f;
        // A weak bounce gets a kick so that no bunny comes to rest: landing at -10 leaves at 8.5,
        // but landing at -2 gives 1.7, which becomes 9.7.
        if (b.vy < 2.0f) b.vy += 8.0f;
    } else if (b.y > screen_h) {
        b.y = screen_h;
        b.vy = 0;
    }
}

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// Returns the frame rate from measure() and prints two finer timings to stderr, so that stdout
// keeps only the result.
double run_sprite(zlt::renderer::Renderer_open_gl_es_2_0& renderer,
                  const boost::shared_ptr<zlt::renderer::Texture_base>& texture, int n, double seconds) {
    zlt::geometry::Transform_2d_pool transforms;
    zlt::renderer::Sprite_renderer sprites;
    sprites.renderer = &renderer;
    // Bunnies live in 0..800 by 0..600; the shift by (-400, -300) centres that area on the origin.
    sprites.view_matrix.set_translate(-screen_w / 2.0f, -screen_h / 2.0f, 0.0f);
    std::vector<Bunny> bunnies = make_bunnies(n);
    std::vector<zlt::geometry::Transform_2d::Reference> nodes;
    nodes.reserve(bunnies.size());
    const zlt::graphics::Rect<float> box(-16, -16, 32, 32), uv(0, 0, 1, 1);
    for (const Bunny& b : bunnies) {
        zlt::geometry::Transform_2d place;
        place.x = b.x;
        place.y = b.y;
        auto sprite = sprites.add_box_sprite(texture, box, zlt::graphics::Color<unsigned char>(255, 255, 255, 255), uv);
        sprite->transform = transforms.new_item(place);
        // nodes[i] refers to the same transform as the sprite of bunnies[i], so writing through it
        // moves the sprite. Both lists must keep the same order.
        nodes.push_back(sprite->transform);
    }
    // As the player's main loop presents.
    renderer.set_present_overlap(true);
    using Clock = std::chrono::steady_clock;
    double cpu_seconds = 0;
    long frames = 0;
    // The frame function also runs in the warm-up, so cpu_seconds and frames both include those
    // frames and their quotient stays a true mean. The returned rate covers the measured frames
    // only.
    double fps = measure(seconds, [&] {
        pump_events();
        renderer.clear();
        auto start = Clock::now();
        for (size_t i = 0; i < bunnies.size(); ++i) {
            Bunny& b = bunnies[i];
            move(b);
            zlt::geometry::Transform_2d& t = nodes[i]->value;
            // change() is skipped where matrix_dirty is already set; the new position is written
            // in either case.
            if (t.matrix_dirty == 0) t.change();
            t.x = b.x;
            t.y = b.y;
        }
        // Resetting in each frame makes the count printed after the run that of the last frame,
        // not a total.
        sprites.reset_draw_call_count();
        sprites.render();
        cpu_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++frames;
        renderer.present();
    });
    // Moving the transforms and render() up to the draw calls, without the
    // rasteriser's work, which the present waits for.
    std::fprintf(stderr, "sprite: %.2f ms a frame in motion and render(), %u draw call(s)\n",
                 1000.0 * cpu_seconds / static_cast<double>(frames), sprites.get_draw_call_count());
    // The same without a renderer: what the sprite renderer itself costs,
    // once the rasteriser's threads have finished.
    renderer.set_present_overlap(false);
    glFinish();
    sprites.renderer = nullptr;
    auto start = Clock::now();
    // Only x is shifted here, without move(), so the 20 frames cost less motion work than those
    // above. The bunnies' own positions are left alone.
    for (int i = 0; i < 20; ++i) {
        for (size_t j = 0; j < bunnies.size(); ++j) {
            zlt::geometry::Transform_2d& t = nodes[j]->value;
            if (t.matrix_dirty == 0) t.change();
            t.x += 0.5f;
        }
        sprites.render();
    }
    std::fprintf(stderr, "sprite: %.2f ms a frame in motion and render() without drawing\n",
                 1000.0 * std::chrono::duration<double>(Clock::now() - start).count() / 20);
    return fps;
}

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) std::fprintf(stderr, "shader compile failed\n");
    return shader;
}

// main() fills this by position, so the field order matters: {true, true, false} is depth test on,
// indexed, no tint.
struct Raw_mode {
    bool depth_test;
    bool indexed;
    bool tint;
};

// x, y, u, v and, with the tint, four colour bytes.
struct Raw_vertex {
    float x, y, u, v;
    // Present in the untinted modes too, so a vertex is 20 bytes in each mode and the modes differ
    // in what GL reads, not in what is written.
    unsigned char color[4];
};

// Sets up its own program and GL state once, then rebuilds every vertex in each frame, so the
// measured time includes the motion and the vertex writing as well as the drawing.
double run_raw(zlt::renderer::Renderer_open_gl_es_2_0& renderer, GLuint texture_name, int n, double seconds,
               Raw_mode mode) {
    renderer.set_shader(nullptr);
    const char* vs = mode.tint
        ? "attribute vec2 position; attribute vec2 coord; attribute vec4 color; uniform vec2 scale;\n"
          "varying vec2 uv; varying vec4 tint;\n"
          "void main() { uv = coord; tint = color; gl_Position = vec4(position * scale - 1.0, 0.0, 1.0); }\n"
        : "attribute vec2 position; attribute vec2 coord; uniform vec2 scale; varying vec2 uv;\n"
          "void main() { uv = coord; gl_Position = vec4(position * scale - 1.0, 0.0, 1.0); }\n";
    const char* fs = mode.tint
        ? "precision mediump float; varying vec2 uv; varying vec4 tint; uniform sampler2D image;\n"
          "void main() { gl_FragColor = texture2D(image, uv) * tint; }\n"
        : "precision mediump float; varying vec2 uv; uniform sampler2D image;\n"
          "void main() { gl_FragColor = texture2D(image, uv); }\n";
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    // The program must be current before the glUniform calls below, which write to whichever
    // program is in use.
    glUseProgram(program);
    GLint position = glGetAttribLocation(program, "position"), coord = glGetAttribLocation(program, "coord");
    // -1 also serves as the mark for "no tint" wherever the colour array is set up or taken down.
    GLint color = mode.tint ? glGetAttribLocation(program, "color") : -1;
    // Maps pixels to clip space together with the shader's "- 1.0": x = 400 gives 400 * 2 / 800 -
    // 1 = 0, the middle, and x = 800 gives 1.
    glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / screen_w, 2.0f / screen_h);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_name);
    // The renderer keeps the depth test on (less or equal) for every blend
    // mode; "raw-depth" measures what that state costs.
    if (mode.depth_test) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glEnableVertexAttribArray(static_cast<GLuint>(coord));
    if (color >= 0) glEnableVertexAttribArray(static_cast<GLuint>(color));
    std::vector<Bunny> bunnies = make_bunnies(n);
    // Six vertices a bunny even with indices, where the fourth and fifth are written but not
    // drawn. The vector keeps its size from here on.
    std::vector<Raw_vertex> vertices(bunnies.size() * 6);
    // Points the attributes at client memory, which GL reads at the draw call. This holds only
    // while no buffer is bound to GL_ARRAY_BUFFER. GL_TRUE scales the colour bytes, so 255 arrives
    // as 1.0.
    const auto point = [&](const Raw_vertex* base) {
        glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, sizeof(Raw_vertex), &base->x);
        glVertexAttribPointer(static_cast<GLuint>(coord), 2, GL_FLOAT, GL_FALSE, sizeof(Raw_vertex), &base->u);
        if (color >= 0)
            glVertexAttribPointer(static_cast<GLuint>(color), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Raw_vertex),
                                  base->color);
    };
    // Two triangles; entries 3 and 4 repeat 2 and 1, which is why the index list can use 2, 1 in
    // their place.
    static const float corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    // Corners 0, 1, 2 and 5 of each six, as the renderer draws its quads;
    // 32-bit indices keep it one call where the extension allows.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool wide = extensions != nullptr && std::strstr(extensions, "GL_OES_element_index_uint") != nullptr;
    // 65532 is 6 * 10922, the largest whole number of quads whose indices fit in 16 bits, the
    // highest being 65531. For 20000 bunnies, 120000 vertices then take two calls, of 65532 and
    // 54468. With wide indices one chunk holds everything.
    const size_t chunk = wide ? bunnies.size() * 6 : 65532;
    std::vector<uint32_t> indices;
    std::vector<uint16_t> short_indices;
    if (mode.indexed) {
        // Two triangles a quad: base 6 gives 6, 7, 8 and 8, 7, 11.
        for (size_t base = 0; base < chunk; base += 6)
            for (unsigned c : {0u, 1u, 2u, 2u, 1u, 5u}) indices.push_back(static_cast<uint32_t>(base + c));
        if (!wide) short_indices.assign(indices.begin(), indices.end());
    }
    double fps = measure(seconds, [&] {
        pump_events();
        glClearColor(0.25f, 0.35f, 0.35f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Raw_vertex* out = vertices.data();
        for (Bunny& b : bunnies) {
            move(b);
            // The quad reaches 16 pixels to each side of the bunny: x = 100 covers 84 to 116. The
            // corner values double as texture coordinates.
            for (const auto& c : corner) {
                *out++ = Raw_vertex{b.x - 16.0f + 32.0f * c[0], b.y - 16.0f + 32.0f * c[1], c[0], c[1],
                                    {255, 255, 255, 255}};
            }
        }
        const size_t count = bunnies.size() * 6;
        if (!mode.indexed) {
            point(vertices.data());
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
        }
        // The indices start at 0 for each chunk, so the attribute pointers are moved to the
        // chunk's first vertex instead. With no bunnies count is 0 and the loop does not run,
        // although the wide chunk is 0 as well.
        for (size_t first = 0; mode.indexed && first < count; first += chunk) {
            // Six indices stand for six vertices, so the number of vertices left is also the
            // number of indices to draw.
            const GLsizei part = static_cast<GLsizei>(count - first < chunk ? count - first : chunk);
            point(vertices.data() + first);
            if (wide)
                glDrawElements(GL_TRIANGLES, part, GL_UNSIGNED_INT, indices.data());
            else
                glDrawElements(GL_TRIANGLES, part, GL_UNSIGNED_SHORT, short_indices.data());
        }
        renderer.on_present();
    });
    // The arrays point into vertices, which is freed on return; left enabled, they could make a
    // later draw read dead memory.
    if (color >= 0) glDisableVertexAttribArray(static_cast<GLuint>(color));
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glDisableVertexAttribArray(static_cast<GLuint>(coord));
    // GL only marks a program for deletion while it is current, so it is released first.
    glUseProgram(0);
    glDeleteProgram(program);
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s sprite|raw|raw-depth|raw-arrays|raw-tint|raw-depth-tint N [seconds, or -frames]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int n = std::atoi(argv[2]);
    // A negative value counts frames: -300 makes measure() run three warm-up frames and then 300
    // measured ones.
    const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(screen_w, screen_h, 0, 0) == nullptr) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SysWMinfo info;
    // SDL_GetWMInfo checks the version in the structure, so it has to be filled in before the
    // call.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0) return 1;
    int status = 0;
    {
        // The block ends the renderer's life before the final SDL_Quit, which closes the display
        // and window it draws on.
        zlt::renderer::Renderer_open_gl_es_2_0 renderer;
        zlt::renderer::Renderer_open_gl_es_2_0::Native_handle handle;
        handle.display = info.info.x11.display;
        handle.window = info.info.x11.window;
        // BUNNY_RESOURCES=<dir>/ tries other shader texts on the same scene.
        const char* resources = std::getenv("BUNNY_RESOURCES");
        renderer.get_renderer_resources().resource_reader.prefixes.push_back(
            resources != nullptr ? std::string(resources) : std::string(ZLT_SOURCE_DIR) + "/resources/");
        if (!renderer.init(handle, screen_w, screen_h)) {
            std::fprintf(stderr, "renderer init failed\n");
            SDL_Quit();
            return 1;
        }
        boost::shared_ptr<zlt::renderer::Texture_base> texture(renderer.get_texture_standard());
        auto* standard = static_cast<zlt::renderer::Texture_open_gl_es_2_0_texture_standard*>(texture.get());
        zlt::graphics::Bitmap bunny;
        make_bunny_pixels(bunny);
        // Format and size describe the 32x32 image from make_bunny_pixels and are set before
        // init() and the upload.
        standard->set_format(1);
        standard->set_width(32);
        standard->set_height(32);
        standard->init();
        standard->load_from_bitmap(bunny, 0);
        double fps = 0;
        if (mode == "sprite") {
            fps = run_sprite(renderer, texture, n, seconds);
        } else if (mode == "raw") {
            fps = run_raw(renderer, standard->get_graphics_name(), n, seconds, Raw_mode{false, true, false});
        } else if (mode == "raw-depth") {
            fps = run_raw(renderer, standard->get_graphics_name(), n, seconds, Raw_mode{true, true, false});
        } else if (mode == "raw-arrays") {
            fps = run_raw(renderer, standard->get_graphics_name(), n, seconds, Raw_mode{false, false, false});
        } else if (mode == "raw-tint") {
            fps = run_raw(renderer, standard->get_graphics_name(), n, seconds, Raw_mode{false, true, true});
        } else if (mode == "raw-depth-tint") {
            fps = run_raw(renderer, standard->get_graphics_name(), n, seconds, Raw_mode{true, true, true});
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            // An unknown mode is noticed only once the window is up; the status suppresses the fps
            // line but still lets the teardown below run.
            status = 2;
        }
        if (status == 0) std::printf("fps %.2f\n", fps);
        // The handle is dropped while the renderer is still up, since GL objects can be deleted
        // only while their context exists.
        texture.reset();
        renderer.terminate();
    }
    SDL_Quit();
    return status;
}
