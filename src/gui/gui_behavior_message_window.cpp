/*
 * Assembles a message window as a tree: the box is the root, label and icon hang under it, and a
 * behaviour adds a touch area far larger than the screen. The labelled box is built first, since
 * the other parts are attached to it or to its label. Any behaviour may be given, but only a
 * GUI_behavior_message_window receives the references to the parts.
 */
#include "gui/gui_behavior_message_window.h"

#include "gui/gui_behavior_button.h"
#include "gui/gui_widget_utility.h"
#include "renderer/renderer_base.h"
#include "world/world_object_generator.h"

namespace zlt::gui {

GUI_behavior_message_window::Reference GUI_behavior_message_window::create(
    world::World_scene* scene, framework::Main_window* window, world::World_object_generator* generator,
    const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& rect,
    const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect, int with_label,
    const graphics::Rect<int>& label_rect, const std::string& text, const graphics::Color<unsigned char>& text_color,
    const unsigned& font_size, const boost::shared_ptr<renderer::Texture_base>& icon_texture,
    boost::shared_ptr<world::World_object_behavior_base> behavior) {
    Reference label;
    Reference object = GUI_widget_utility::new_labelled_box(scene, window, generator, texture, rect, color, texture_rect,
                                                            with_label, label_rect, text, text_color, font_size,
                                                            behavior, label);
    if (!object.is_available()) return object;

    Reference collision;
    if (behavior) {
        // Three screens wide and high: the window catches every touch.
        float w = 0.0f, h = 0.0f;
        // Without a renderer both stay 0 and the touch area has no extent.
        if (scene->renderer != nullptr) {
            w = static_cast<float>(scene->renderer->get_screen_size().x);
            h = static_cast<float>(scene->renderer->get_screen_size().y);
        }
        // For an 800 x 600 screen this spans -800 to 1600 and -600 to 1200, a full screen to spare
        // on each side.
        collision = GUI_widget_utility::attach_touch_area(
            scene, object, label, graphics::Rect<float>(-w, -h, 3.0f * w, 3.0f * h), behavior);
    }

    // The icon is a button without a behaviour, so it gets no touch area that could compete with
    // the window's. It shows the part of its texture from 0 to 0.5 on both axes.
    Reference icon = GUI_behavior_button::create(
        scene, window, generator, icon_texture, graphics::Rect<float>(0.0f, 0.0f, 16.0f, 16.0f), color,
        graphics::Rect<float>(0.0f, 0.0f, 0.5f, 0.5f), 0, graphics::Rect<int>(), std::string(), text_color, font_size,
        boost::shared_ptr<world::World_object_behavior_base>());
    if (icon.is_available()) {
        geometry::Transform_2d& t = icon->value.transform_2d_reference->value;
        // Two icon widths in from the right edge: with rect.x 100 and width 200 the 16-wide icon
        // covers 268 to 284, 16 short of the edge at 300.
        t.x = rect.x + rect.width - 32.0f;
        t.y = rect.y + 16.0f;
        t.angle = 0.0f;
        if (t.matrix_dirty == 0) t.change();
        object->add_child(icon);
    }

    // Null for an empty `behavior` and for one of another type. Neither is an error here, unlike
    // the wrong type in GUI_behavior_button::create; the window is just returned without anyone
    // keeping its parts.
    GUI_behavior_message_window* window_behavior = dynamic_cast<GUI_behavior_message_window*>(behavior.get());
    if (window_behavior != nullptr) {
        window_behavior->object = object;
        window_behavior->label = label;
        window_behavior->collision = collision;
        window_behavior->icon = icon;
    }
    return object;
}

}  // namespace zlt::gui
