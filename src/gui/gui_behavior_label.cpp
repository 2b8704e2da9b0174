/*
 * Shows text through a texture that a font loader fills and a box sprite that displays it. create
 * makes the scene object and attaches the behaviour, init_texture sets up texture and loader, and
 * text_rect_check fits the loader and the sprite to the current rectangle. After that on_prerender
 * does the work: callers set a flag, and the next call either rebuilds the sprite or only redraws
 * the text.
 */
#include "gui/gui_behavior_label.h"

#include "gui/gui_widget_utility.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/renderer_base.h"
#include "renderer/texture_standard.h"
#include "world/world_object_generator.h"

namespace zlt::gui {

GUI_behavior_label::~GUI_behavior_label() {}

GUI_behavior_label::Reference GUI_behavior_label::create(
    world::World_scene* scene, framework::Main_window* window, world::World_object_generator*,
    const graphics::Rect<int>& rect, boost::shared_ptr<world::World_object_behavior_base> touch_behavior) {
    if (scene == nullptr) return Reference();
    Reference object = scene->new_item(world::World_scene::World_object());
    boost::shared_ptr<GUI_behavior_label> label(new GUI_behavior_label);
    // Attached before init_texture, because text_rect_check places a sprite only for a behaviour
    // that has an owner.
    object->value.set_behavior(label);
    if (!label->init_texture(scene->renderer, window, rect)) {
        // The item is already in the scene, so a failed label has to be taken out again.
        object.release();
        return Reference();
    }
    if (touch_behavior) {
        graphics::Rect<float> area(static_cast<float>(rect.x), static_cast<float>(rect.y),
                                   static_cast<float>(rect.width), static_cast<float>(rect.height));
        object->add_child(GUI_widget_utility::new_touch_area(scene, area, touch_behavior));
    }
    return object;
}

bool GUI_behavior_label::init_texture(renderer::Renderer_base* new_renderer, framework::Main_window* new_window,
                                      const graphics::Rect<int>& rect) {
    renderer = new_renderer;
    window = new_window;
    if (renderer == nullptr) return false;
    renderer::Texture_standard* standard = renderer->get_texture_standard();
    if (standard == nullptr) return false;
    // From here the shared pointer owns the texture, and the sprite is later given the same
    // pointer.
    texture.reset(standard);

    renderer::Texture_loader_standard_font_device* font_loader =
        new renderer::Texture_loader_standard_font_device(window);
    // Starting values: text_rect_check replaces the 64 x 64 area with `rect` before this method
    // returns, while size and colour hold until a caller such as GUI_widget_utility::new_label
    // sets others.
    font_loader->color = graphics::Color<unsigned char>(255, 255, 255, 255);
    font_loader->point_size = 16;
    font_loader->area = graphics::Rect<int>(0, 0, 64, 64);
    // set_loader drops a loader the texture already had, registry entry first.
    standard->set_loader(font_loader);
    loader = font_loader;

    text_rect = rect;
    // Set before the call: text_rect_check clears it only when it gets as far as a sprite, so
    // otherwise the next on_prerender tries again.
    rect_changed = 1;
    text_rect_check();
    return true;
}

void GUI_behavior_label::text_rect_check() {
    if (loader == nullptr) return;
    loader->area = text_rect;
    if (loader->texture != nullptr) {
        loader->restore_data();
        loader->restore_device();
    }
    sprite_rect = graphics::Rect<float>(static_cast<float>(loader->area.x), static_cast<float>(loader->area.y),
                                        static_cast<float>(loader->area.width),
                                        static_cast<float>(loader->area.height));
    // Without an owner there is no world to hold the sprite yet: keep the
    // change pending, so the first prerender builds it.
    if (owner == nullptr || owner->scene == nullptr) return;

    int32_t visible = 1;
    if (owner->sprite_reference.is_available()) {
        // A hidden label stays hidden on its new sprite.
        visible = owner->sprite_reference->visible;
        owner->sprite_reference.release();
    }
    // The sprite shows the texture from 0 up to the loader's scale on each axis, not necessarily
    // the whole of it.
    graphics::Rect<float> uv(0.0f, 0.0f, loader->texture_coordinate_scale.x, loader->texture_coordinate_scale.y);
    renderer::Sprite_renderer::Reference sprite = owner->scene->sprite_renderer.add_box_sprite(
        texture, sprite_rect, graphics::Color<unsigned char>(255, 255, 255, 255), uv);
    sprite->render_way_type = renderer::Renderer_way_type::opaque;
    sprite->visible = visible;
    owner->set_sprite_reference(sprite);
    rect_changed = 0;
    // A redraw asked for together with a new area is covered by this rebuild, so its flag goes
    // too.
    redraw_requested = 0;
}

void GUI_behavior_label::on_prerender() {
    if (rect_changed != 0) {
        text_rect_check();
    } else if (redraw_requested != 0) {
        if (loader != nullptr) loader->redraw();
        redraw_requested = 0;
    }
}

}  // namespace zlt::gui
