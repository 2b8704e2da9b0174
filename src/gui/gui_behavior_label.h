#pragma once
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "graphics/rect.h"
#include "world/world_object_behavior_z_inc.h"
#include "world/world_scene.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::renderer {
class Renderer_base;
class Texture_base;
class Texture_loader_standard_font_device;
}  // namespace zlt::renderer

namespace zlt::world {
class World_object_generator;
}

namespace zlt::gui {

// A line of text drawn by the system font into a texture that the owner
// shows through one box sprite. Users change the text through `loader`'s
// text and `redraw_requested`, the area through `text_rect` and `rect_changed`.
class GUI_behavior_label : public world::World_object_behavior_z_inc {
public:
    using Reference = world::World_scene::Reference;

    ~GUI_behavior_label() override;

    // A label object in `scene` on `rect`; with a touch behaviour, a child
    // whose touch area covers the rectangle gets it. Empty on failure.
    static Reference create(world::World_scene* scene, framework::Main_window* window,
                            world::World_object_generator* generator, const graphics::Rect<int>& rect,
                            boost::shared_ptr<world::World_object_behavior_base> touch_behavior);

    void on_prerender() override;
    // Makes the texture and its loader and, once the behaviour has an owner,
    // the sprite. False when the renderer gives no texture.
    virtual bool init_texture(renderer::Renderer_base* renderer, framework::Main_window* window,
                              const graphics::Rect<int>& rect);
    // Renders the text on the new area and replaces the owner's sprite.
    void text_rect_check();

    renderer::Renderer_base* renderer = nullptr;
    framework::Main_window* window = nullptr;
    boost::shared_ptr<renderer::Texture_base> texture;
    // Owned by `texture`, which keeps it in the renderer's registry.
    renderer::Texture_loader_standard_font_device* loader = nullptr;
    graphics::Rect<float> sprite_rect;
    int32_t redraw_requested = 0;
    int32_t rect_changed = 0;
    graphics::Rect<int> text_rect;
};

}  // namespace zlt::gui
