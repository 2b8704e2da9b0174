#include "gui/gui_widget_utility.h"

#include "collision/collision_2d_shape_type.h"
#include "collision/collision_2d_type.h"
#include "gui/gui_behavior_label.h"
#include "renderer/open_gl_es_2_0/texture/texture_loader_standard_font_device.h"

namespace zlt::gui {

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
    world::World_scene::Reference label = GUI_behavior_label::create(
        scene, window, generator, rect, boost::shared_ptr<world::World_object_behavior_base>());
    if (!label.is_available()) return label;
    GUI_behavior_label* behavior = static_cast<GUI_behavior_label*>(label->value.behavior.get());
    if (behavior->loader != nullptr) {
        behavior->loader->point_size = font_size;
        behavior->loader->color = color;
        behavior->loader->text = text;
        behavior->redraw_requested = 1;
        behavior->loader->restore_data();
        behavior->loader->restore_device();
    }
    return label;
}

}  // namespace zlt::gui
