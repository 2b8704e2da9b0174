#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_present_choice.h"
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_2d.h"
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture.h"
#include "renderer/open_gl_es_2_0/shader/shader_open_gl_es_2_0_color_texture_alpha_func.h"
#include "renderer/open_gl_es_2_0/x11/open_gl_es_2_0_present_thread.h"
#include "renderer/open_gl_es_2_0/x11/open_gl_es_2_0_shm_presenter.h"
#include "renderer/renderer_base.h"
#include "renderer/renderer_frame_record.h"
#include "system/mutex.h"

namespace zlt::renderer {

// The renderer on an EGL window surface with an OpenGL ES 2.0 context.
// Every call but delete_texture_later runs on the thread that called init.
// Where frames go through shared memory (read back from the device), the
// clears and sprite batches of a frame are held back until its present,
// and a frame identical to the one on screen is neither drawn nor shown
// (Renderer_frame_record); everything else that draws issues what is held
// first, so the order of the drawing never changes.
class Renderer_open_gl_es_2_0 : public Renderer_base {
public:
    Renderer_open_gl_es_2_0();
    ~Renderer_open_gl_es_2_0() override;

    // The size always comes from the surface; width and height are unused.
    bool init(const Native_handle& window, int32_t width, int32_t height) override;
    void init_default_shader();
    void terminate() override;
    void on_resize() override;
    // Also deletes the texture names dropped on other threads.
    void clear() override;
    void present() override;
    // The frame goes to the window as the present choice of init says:
    // through shared memory for a software rasteriser where the X server
    // allows it, else through eglSwapBuffers.
    void on_present() override;
    // A program set from outside means drawing the record does not hold.
    void set_shader(Shader_base* shader) override;
    void set_render_way_type(Renderer_way_type::Enum way) override;
    Renderer_way_type::Enum get_render_way_type() override;
    // The next frame is shown, whatever it holds.
    void set_screen_size(const Screen_size& size) override;
    void set_viewport(const graphics::Rect<uint32_t>& rect) override;
    bool draw_sprite_batch(const Sprite_batch& batch) override;
    const graphics::Rect<uint32_t>& get_viewport() override;
    Texture_standard* get_texture_standard() override;
    Shader_color_2d* get_shader_color() override;
    Shader_color_texture* get_shader_color_texture() override;
    Shader_color_texture_alpha_func* get_shader_color_texture_alpha_func() override;
    void draw_rect_color(graphics::Rect<float> rect, float z, graphics::Color<unsigned char> color) override;
    void draw_rect_color_texture(Texture_base* texture, const graphics::Rect<float>& rect, float z,
                                 const graphics::Rect<float>& uv, graphics::Color<unsigned char> color) override;
    void draw_rect_color_texture_alpha_func(Texture_base* texture, const graphics::Rect<float>& rect, float z,
                                            const graphics::Rect<float>& uv, graphics::Color<unsigned char> color,
                                            float alpha_ref) override;
    void draw_rect_color_texture_nv(Texture_base* texture, const graphics::Rect<float>& rect, float z,
                                    const graphics::Rect<float>& uv, graphics::Color<unsigned char> color);
    void draw_rect_color_texture_alpha_func_nv(Texture_base* texture, const graphics::Rect<float>& rect, float z,
                                               const graphics::Rect<float>& uv, graphics::Color<unsigned char> color,
                                               float alpha_ref);

    bool is_initialized() const override { return initialized != 0; }
    // The window lost its picture (an expose): the next frame is shown.
    void invalidate_window() override { frame_record.invalidate(); }
    void check_error(const char* operation, const char* file, int line) override;
    // Where frames go through shared memory, the overlap draws them into
    // two targets of its own in turn and shows them from a thread
    // (Open_gl_es_2_0_present_thread); without the means for that, or once
    // it fails, each present shows its frame itself as before.
    void set_present_overlap(bool on) override;
    void finish_present() override;
    void set_frames_droppable(bool on) override { frames_droppable = on; }
    // Frames presented while droppable that did not go to the window.
    uint64_t get_dropped_count() const { return dropped_count; }
    // Whether frames are shown from the present thread now.
    bool is_present_thread_on() const { return present_thread.is_started(); }
    // Frames the present thread has put in the window.
    uint64_t get_thread_shown_count() { return present_thread.get_shown_count(); }
    // Issues the drawing held back: for readers of the back buffer ahead of
    // the present.
    void flush_drawing();
    // Before a texture's texels or name change: drawing held back is issued
    // with the texels it was asked for, and no later frame counts as unchanged.
    void on_texture_change();
    // Frames that went to the window since the renderer was made.
    uint64_t get_presented_count() const { return presented_count; }
    // Whether swaps wait for the display's blank where the present can
    // (swap interval 1) or never (0). Off until asked for; takes effect at
    // once and in every later init.
    void set_paced(bool on) override;
    bool is_paced() const { return paced; }
    // True while each present waits for the blank: a GPU's swap whose
    // interval the driver took. Otherwise the caller keeps the pace.
    bool present_waits_for_blank() const override;
    const Open_gl_es_2_0_present_choice& get_present_choice() const { return present_choice; }
    // True on the thread where this renderer's context is current.
    bool is_context_current() const;
    // Any thread: the name is deleted by the next clear on the main thread.
    void delete_texture_later(uint32_t name);
    void delete_pending_textures();
    // Counts the contexts made by init: a texture name from an earlier
    // context means nothing in the current one and is dropped, not deleted.
    uint32_t get_context_generation() const { return context_generation.load(); }

private:
    void release_egl();
    void apply_swap_interval();
    bool records() const { return presenter.is_ready() && !outside_program; }
    void issue_pending();
    // Drawing the record does not hold follows: what it holds goes first.
    // `clears`: that drawing is a clear.
    void before_unrecorded(bool clears = false);
    void issue_clear(const graphics::Color<float>& color);
    // The device's viewport and scissor box: where they differ / always.
    void apply_viewport(const graphics::Rect<uint32_t>& rect);
    void issue_viewport(const graphics::Rect<uint32_t>& rect);
    void start_present_thread();
    void stop_present_thread();
    // Drawing goes to the present thread's target where it is on; a frame
    // that does not begin with a clear draws over the last one's target.
    void bind_target(bool begins_with_clear);

    int32_t initialized = 0;
    void* display = nullptr;
    void* surface = nullptr;
    void* context = nullptr;
    void* config = nullptr;
    Native_handle native_window;
    Shader_open_gl_es_2_0_color_2d shader_color;
    Shader_open_gl_es_2_0_color_texture shader_color_texture;
    Shader_open_gl_es_2_0_color_texture_alpha_func shader_color_texture_alpha_func;
    system::Mutex pending_lock;
    std::vector<uint32_t> pending_texture_names;
    std::atomic<uint32_t> context_generation{0};
    Open_gl_es_2_0_shm_presenter presenter;
    // The screen size of the last present: the size of the surface's buffers.
    Screen_size presented_size;
    bool paced = false;
    std::string gl_renderer;
    Open_gl_es_2_0_present_choice present_choice;
    bool swap_interval_taken = false;
    Renderer_frame_record frame_record;
    // Set while held-back drawing goes to the device.
    bool issuing = false;
    // A program set from outside is current: nothing is held back meanwhile.
    bool outside_program = false;
    graphics::Rect<uint32_t> applied_viewport;
    bool present_overlap = false;
    bool frames_droppable = false;
    uint64_t dropped_count = 0;
    Open_gl_es_2_0_present_thread present_thread;
    uint32_t exposes_seen = 0;
    uint64_t presented_count = 0;
};

}  // namespace zlt::renderer
