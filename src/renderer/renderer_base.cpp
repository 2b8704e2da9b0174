/*
 * Holds the state renderers share (current shader, render way, viewport, screen size, clear
 * colour) and gives every device operation a default that draws nothing or reports failure. A
 * sprite batch goes from draw_sprite_batch to issue_sprite_batch, which picks the program through
 * a virtual getter, and on to issue_through, which binds it, sets its state and draws. The getters
 * return null here, so a batch is refused until a derived renderer supplies programs. present
 * unbinds the shader before it calls on_present.
 */
#include "renderer/renderer_base.h"

#include "renderer/shader_base.h"
#include "renderer/shader_color_2d.h"
#include "renderer/shader_color_texture.h"
#include "renderer/shader_color_texture_alpha_func.h"

namespace zlt::renderer {

namespace {

// Overload resolution picks this for the colour program, which is given no texture; other programs
// take the template below.
void set_texture(Shader_color_2d*, Texture_base*) {}
template <class Program>
void set_texture(Program* program, Texture_base* texture) {
    program->set_texture(texture);
}
// The reverse case: this one program takes the reference value, and the template drops it for the
// others.
void set_alpha_ref(Shader_color_texture_alpha_func* program, float value) { program->set_alpha_ref(value); }
template <class Program>
void set_alpha_ref(Program*, float) {}

template <class Program>
bool issue_through(Renderer_base& renderer, Program* program, const Renderer_base::Sprite_batch& batch) {
    // Refused before any state changes, so the renderer is left as it was.
    if (program == nullptr) return false;
    // Bound first, so that on_set_shader has run before the program's own state is set.
    // Consecutive batches with one program bind it once.
    renderer.set_shader(program);
    renderer.set_render_way_type(batch.way);
    program->set_enable_cull_face(0);
    set_texture(program, batch.texture.get());
    program->set_transform(batch.transform, math::Matrix4x4());
    set_alpha_ref(program, batch.alpha_ref);
    program->render_vertices(batch.primitive, batch.vertices, batch.count);
    return true;
}

}  // namespace

Renderer_base::Renderer_base() : clear_color(0.25f, 0.35f, 0.35f, 1.0f) {}

Renderer_base::~Renderer_base() {
    // The shader is told, not deleted: the renderer does not own it. It must still be alive here
    // unless terminate or present has unset it.
    if (current_shader != nullptr) {
        current_shader->on_remove_shader();
        current_shader = nullptr;
    }
}

void Renderer_base::terminate() { set_shader(nullptr); }
void Renderer_base::on_resize() {}
void Renderer_base::clear() {}

void Renderer_base::present() {
    // With no shader current, the next set_shader binds even the one used last, and its
    // on_set_shader runs again in the new frame.
    set_shader(nullptr);
    on_present();
}

void Renderer_base::on_present() {}

// The old shader is removed before the new one is set. Null only removes, and setting the current
// shader again calls neither hook.
void Renderer_base::set_shader(Shader_base* shader) {
    if (shader == current_shader) return;
    if (current_shader != nullptr) current_shader->on_remove_shader();
    current_shader = shader;
    if (shader != nullptr) shader->on_set_shader();
}

void Renderer_base::set_render_way_type(Renderer_way_type::Enum way) { render_way = way; }
Renderer_way_type::Enum Renderer_base::get_render_way_type() { return render_way; }

void Renderer_base::set_screen_size(const Screen_size& size) {
    screen_size = size;
    // Goes through the virtual setter, so an override sees the change too: a size of 800 x 600
    // gives the viewport 0, 0, 800, 600.
    set_viewport(graphics::Rect<uint32_t>(0, 0, size.x, size.y));
}

const Renderer_base::Screen_size& Renderer_base::get_screen_size() { return screen_size; }
Renderer_resources& Renderer_base::get_renderer_resources() { return renderer_resources; }
void Renderer_base::set_viewport(const graphics::Rect<uint32_t>& rect) { viewport = rect; }
const graphics::Rect<uint32_t>& Renderer_base::get_viewport() { return viewport; }
void Renderer_base::set_clear_color(const graphics::Color<float>& color) { clear_color = color; }
const graphics::Color<float>& Renderer_base::get_clear_color() { return clear_color; }
Shader_color_2d* Renderer_base::get_shader_color_2d() { return nullptr; }
Texture_standard* Renderer_base::get_texture_standard() { return nullptr; }
Shader_color_2d* Renderer_base::get_shader_color() { return nullptr; }
Shader_color_texture* Renderer_base::get_shader_color_texture() { return nullptr; }
Shader_color_texture_alpha_func* Renderer_base::get_shader_color_texture_alpha_func() { return nullptr; }
// Draws at once. An override that holds batches back can still draw them later through
// issue_sprite_batch, which is not virtual.
bool Renderer_base::draw_sprite_batch(const Sprite_batch& batch) { return issue_sprite_batch(batch); }

bool Renderer_base::issue_sprite_batch(const Sprite_batch& batch) {
    switch (batch.program) {
        case Sprite_batch::Program::color:
            return issue_through(*this, get_shader_color(), batch);
        case Sprite_batch::Program::color_texture_alpha_func:
            return issue_through(*this, get_shader_color_texture_alpha_func(), batch);
        case Sprite_batch::Program::color_texture:
            return issue_through(*this, get_shader_color_texture(), batch);
    }
    // Reached only with a value outside the enum.
    return false;
}

void Renderer_base::draw_rect_color(graphics::Rect<float>, float, graphics::Color<unsigned char>) {}
void Renderer_base::draw_rect_color_texture(Texture_base*, const graphics::Rect<float>&, float,
                                            const graphics::Rect<float>&, graphics::Color<unsigned char>) {}
void Renderer_base::draw_rect_color_texture_alpha_func(Texture_base*, const graphics::Rect<float>&, float,
                                                       const graphics::Rect<float>&, graphics::Color<unsigned char>,
                                                       float) {}

bool Renderer_base::init(const Native_handle&, int32_t, int32_t) { return false; }

bool Renderer_base::is_initialized() const { return false; }

void Renderer_base::set_paced(bool) {}

bool Renderer_base::present_waits_for_blank() const { return false; }

void Renderer_base::invalidate_window() {}

// No frame is in flight here, so overlap, finishing and dropping have nothing to act on.
void Renderer_base::set_present_overlap(bool) {}

void Renderer_base::finish_present() {}

void Renderer_base::set_frames_droppable(bool) {}

void Renderer_base::check_error(const char*, const char*, int) {}

}  // namespace zlt::renderer
