#pragma once
#include <atomic>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "graphics/vertex_position_color_texture.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "renderer/renderer_primitive_type.h"
#include "renderer/renderer_resources.h"
#include "renderer/renderer_way_type.h"

namespace zlt::renderer {

class Shader_base;
class Shader_color_2d;
class Shader_color_texture;
class Shader_color_texture_alpha_func;
class Texture_base;
class Texture_standard;

// The engine's one way to the graphics device. Main thread only, except the
// resource registry (see Renderer_resources) and get_texture_side.
class Renderer_base {
public:
    using Screen_size = math::Vector2_template<uint32_t>;
    // The native window a renderer on a window draws into: the X11 Display*
    // and Window of the window's drawing area.
    struct Native_handle {
        void* display = nullptr;
        unsigned long window = 0;
    };

    // One draw of the sprite renderer: its vertices already in the view.
    struct Sprite_batch {
        enum class Program { color, color_texture, color_texture_alpha_func };
        Program program = Program::color;
        boost::shared_ptr<Texture_base> texture;
        Renderer_way_type::Enum way = Renderer_way_type::opaque;
        Renderer_primitive_type::Enum primitive = Renderer_primitive_type::triangles;
        math::Matrix4x4 transform;
        float alpha_ref = 0.0f;
        graphics::Vertex_position_color_texture* vertices = nullptr;
        unsigned count = 0;
    };

    Renderer_base();
    virtual ~Renderer_base();
    Renderer_base(const Renderer_base&) = delete;
    Renderer_base& operator=(const Renderer_base&) = delete;

    // ---- on a window (a renderer without a device has none) ----
    // Starts drawing into the native window; false when it cannot.
    virtual bool init(const Native_handle& window, int32_t width, int32_t height);
    virtual bool is_initialized() const;
    // Whether presents wait for the display's blank where they can.
    virtual void set_paced(bool on);
    // True while each present waits for the blank; otherwise the caller keeps the pace.
    virtual bool present_waits_for_blank() const;
    // The window lost its picture (an expose): the next frame is shown.
    virtual void invalidate_window();
    // Where frames are read back from the device: with the overlap on, the
    // device draws a frame and it goes to the window while the caller makes
    // the next one; present returns without waiting for either. Off until
    // asked for: then every present shows its frame before it returns.
    virtual void set_present_overlap(bool on);
    // Returns once every frame presented is in the window.
    virtual void finish_present();
    // Frames of a loading screen: with the overlap, a present that finds
    // the window still busy with earlier frames drops its frame instead of
    // waiting, so the loading does not go at the window's pace. Off until asked for.
    virtual void set_frames_droppable(bool on);
    // Logs every error the device holds pending, naming the call just made
    // and the caller's path and line; nothing without a device.
    virtual void check_error(const char* operation, const char* file, int line);

    // The side of the device's largest texture, a power of two as textures
    // are padded; 0 before the device is up. Read by decoders on any thread.
    uint32_t get_texture_side() const { return texture_side.load(); }

    virtual void terminate();
    virtual void on_resize();
    virtual void clear();
    // Releases the current program, then shows the frame.
    virtual void present();
    virtual void on_present();
    virtual void set_shader(Shader_base* shader);
    virtual void set_render_way_type(Renderer_way_type::Enum way);
    virtual Renderer_way_type::Enum get_render_way_type();
    // Also sets the viewport to the whole screen.
    virtual void set_screen_size(const Screen_size& size);
    virtual const Screen_size& get_screen_size();
    virtual Renderer_resources& get_renderer_resources();
    virtual void set_viewport(const graphics::Rect<uint32_t>& rect);
    virtual const graphics::Rect<uint32_t>& get_viewport();
    virtual void set_clear_color(const graphics::Color<float>& color);
    virtual const graphics::Color<float>& get_clear_color();
    virtual Shader_color_2d* get_shader_color_2d();
    // A new texture, owned by the caller.
    virtual Texture_standard* get_texture_standard();
    virtual Shader_color_2d* get_shader_color();
    virtual Shader_color_texture* get_shader_color_texture();
    virtual Shader_color_texture_alpha_func* get_shader_color_texture_alpha_func();
    // False when the renderer has no program for it.
    virtual bool draw_sprite_batch(const Sprite_batch& batch);
    // Debug draws of one rectangle in screen pixels, origin at the centre.
    virtual void draw_rect_color(graphics::Rect<float> rect, float z, graphics::Color<unsigned char> color);
    virtual void draw_rect_color_texture(Texture_base* texture, const graphics::Rect<float>& rect, float z,
                                         const graphics::Rect<float>& uv, graphics::Color<unsigned char> color);
    virtual void draw_rect_color_texture_alpha_func(Texture_base* texture, const graphics::Rect<float>& rect, float z,
                                                    const graphics::Rect<float>& uv,
                                                    graphics::Color<unsigned char> color, float alpha_ref);

protected:
    // The batch's program, way, transform and draw, now.
    bool issue_sprite_batch(const Sprite_batch& batch);
    void set_texture_side(uint32_t side) { texture_side.store(side); }

    Shader_base* current_shader = nullptr;
    Screen_size screen_size;
    Renderer_way_type::Enum render_way = Renderer_way_type::opaque;
    Renderer_resources renderer_resources;
    graphics::Rect<uint32_t> viewport;
    graphics::Color<float> clear_color;

private:
    std::atomic<uint32_t> texture_side{0};
};

}  // namespace zlt::renderer
