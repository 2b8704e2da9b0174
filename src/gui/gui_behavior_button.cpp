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
        button = dynamic_cast<GUI_behavior_button*>(behavior.get());
        if (button == nullptr) throw std::bad_exception();
    }
    if (scene == nullptr || generator == nullptr) return Reference();
    Reference object = generator->new_item_box_sprite(texture, rect, color, texture_rect);
    if (!object.is_available()) return object;
    if (behavior) object->value.set_behavior(behavior);

    Reference label;
    if (with_label != 0) label = GUI_widget_utility::new_label(scene, window, generator, label_rect, text, text_color, font_size);
    // The label goes under the button with or without a behaviour: left
    // unattached it would never be drawn nor go with the button.
    if (label.is_available()) object->add_child(label);

    if (!behavior) return object;
    boost::shared_ptr<Collision_behavior> forward(new Collision_behavior);
    forward->target = behavior;
    Reference collision = GUI_widget_utility::new_touch_area(scene, rect, forward);
    if (label.is_available())
        label->add_child(collision);
    else
        object->add_child(collision);
    button->object = object;
    button->label = label;
    button->collision = collision;
    return object;
}

}  // namespace zlt::gui
