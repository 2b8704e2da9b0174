/*
 * Holds the building steps that buttons and message windows share, and the touch area that labels
 * use too. new_labelled_box makes the box, gives it the behaviour and hangs the label under it.
 * attach_touch_area comes second, because it needs the finished box and label to choose a parent,
 * and its forwarder sends touches to the box's behaviour. The callers get references, while the
 * objects live in the scene.
 */
#include "gui/gui_widget_utility.h"

#include "collision/collision_2d_shape_type.h"
#include "collision/collision_2d_type.h"
#include "gui/gui_behavior_label.h"
#include "gui/gui_behavior_touch_forward.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "world/world_object_generator.h"

namespace zlt::gui {

// Makes a scene object without a sprite: its rectangle exists only as a collision shape of the
// touch kind. `scene` must not be null.
world::World_scene::Reference GUI_widget_utility::new_touch_area(
    world::World_scene* scene, const graphics::Rect<float>& rect,
    const boost::shared_ptr<world::World_object_behavior_base>& behavior) {
    world::World_scene::Reference area = scene->new_item(world::World_scene::World_object());
    collision::Collision_scene::Collision_2d_reference shape =
        scene->collision_scene.new_item(collision::Collision_2d_shape_type::rect, collision::Collision_2d_type::touch_area);
    shape.get_rect()->rect = collision::Collision_box(rect.x, rect.y, rect.width, rect.height);
    area->value.set_collision_2d_reference(shape);
    // On the object itself: a template's copy would leave the owner pointing at the template.
    area->value.set_behavior(behavior);
    return area;
}

world::World_scene::Reference GUI_widget_utility::new_label(world::World_scene* scene, framework::Main_window* window,
                                                            world::World_object_generator* generator,
                                                            const graphics::Rect<int>& rect, const std::string& text,
                                                            const graphics::Color<unsigned char>& color,
                                                            unsigned font_size) {
    // With no touch behaviour passed, create adds no touch area of its own; attach_touch_area may
    // hang one under the label later.
    world::World_scene::Reference label = GUI_behavior_label::create(
        scene, window, generator, rect, boost::shared_ptr<world::World_object_behavior_base>());
    if (!label.is_available()) return label;
    // GUI_behavior_label::create put this very type there, which is what makes the unchecked cast
    // valid.
    GUI_behavior_label* behavior = static_cast<GUI_behavior_label*>(label->value.behavior.get());
    if (behavior->loader != nullptr) {
        behavior->loader->point_size = font_size;
        behavior->loader->color = color;
        behavior->loader->text = text;
        // create has already set the loader up with default size and colour, so both steps run
        // again for the new values, data before device as in text_rect_check.
        behavior->loader->restore_data();
        behavior->loader->restore_device();
    }
    return label;
}

world::World_scene::Reference GUI_widget_utility::new_labelled_box(
    world::World_scene* scene, framework::Main_window* window, world::World_object_generator* generator,
    const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& rect,
    const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect, int with_label,
    const graphics::Rect<int>& label_rect, const std::string& text, const graphics::Color<unsigned char>& text_color,
    unsigned font_size, const boost::shared_ptr<world::World_object_behavior_base>& behavior,
    world::World_scene::Reference& label) {
    // Cleared first, so the caller's reference is empty on every return without a label, whatever
    // it held before.
    label = world::World_scene::Reference();
    if (scene == nullptr || generator == nullptr) return world::World_scene::Reference();
    world::World_scene::Reference box = generator->new_item_box_sprite(texture, rect, color, texture_rect);
    // Without a box there is nothing to hang a label from, so none is made.
    if (!box.is_available()) return box;
    if (behavior) box->value.set_behavior(behavior);
    if (with_label != 0) label = new_label(scene, window, generator, label_rect, text, text_color, font_size);
    // Under the box with or without a behaviour: left unattached the label
    // would never be drawn nor go with the box.
    if (label.is_available()) box->add_child(label);
    return box;
}

world::World_scene::Reference GUI_widget_utility::attach_touch_area(
    world::World_scene* scene, const world::World_scene::Reference& box, const world::World_scene::Reference& label,
    const graphics::Rect<float>& rect, const boost::shared_ptr<world::World_object_behavior_base>& behavior) {
    // The box already carries `behavior` itself, so the area gets a forwarder of its own. Its
    // `target` is a shared pointer and keeps the behaviour alive as long as the forwarder lives.
    boost::shared_ptr<GUI_behavior_touch_forward> forward(new GUI_behavior_touch_forward);
    forward->target = behavior;
    world::World_scene::Reference area = new_touch_area(scene, rect, forward);
    // With a label the parts form a chain of box, label and touch area; without one the area hangs
    // directly from the box.
    world::World_scene::Reference parent = label.is_available() ? label : box;
    parent->add_child(area);
    return area;
}

}  // namespace zlt::gui
