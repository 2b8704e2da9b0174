/*
 * Builds a button: a textured box, labelled on request, and, when a behaviour is given, a touch
 * area on the box's rectangle that passes touches on to it. The behaviour's type is checked first,
 * then the box and the touch area are built, and last the behaviour receives references to the
 * parts. Without a behaviour the result is a box with no touch area.
 */
#include "gui/gui_behavior_button.h"

#include <exception>

#include "gui/gui_widget_utility.h"
#include "world/world_object_generator.h"

namespace zlt::gui {

GUI_behavior_button::Reference GUI_behavior_button::create(
    world::World_scene* scene, framework::Main_window* window, world::World_object_generator* generator,
    const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& rect,
    const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect, int with_label,
    const graphics::Rect<int>& label_rect, const std::string& text, const graphics::Color<unsigned char>& text_color,
    const unsigned& font_size, boost::shared_ptr<world::World_object_behavior_base> behavior) {
    // Checked before anything is built, so a refused behaviour leaves no object behind.
    GUI_behavior_button* button = nullptr;
    if (behavior) {
        // A plain pointer into `behavior`, whose shared pointer keeps it alive throughout this
        // call.
        button = dynamic_cast<GUI_behavior_button*>(behavior.get());
        if (button == nullptr) throw std::bad_exception();
    }
    Reference label;
    Reference object = GUI_widget_utility::new_labelled_box(scene, window, generator, texture, rect, color, texture_rect,
                                                            with_label, label_rect, text, text_color, font_size,
                                                            behavior, label);
    // Either way `button` is left untouched: the box failed and the reference is empty, or there
    // is no behaviour to fill in.
    if (!object.is_available() || !behavior) return object;
    Reference collision = GUI_widget_utility::attach_touch_area(scene, object, label, rect, behavior);
    button->object = object;
    // Empty when no label was asked for or none could be made.
    button->label = label;
    button->collision = collision;
    return object;
}

}  // namespace zlt::gui
