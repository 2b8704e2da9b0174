#pragma once
#include <string>

#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "world/world_scene.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::renderer {
class Texture_base;
}

namespace zlt::world {
class World_object_generator;
}

namespace zlt::gui {

// What the widgets share in building their objects.
class GUI_widget_utility {
public:
    // An object in `scene` with `behavior` and a touch-area rectangle.
    static world::World_scene::Reference new_touch_area(world::World_scene* scene, const graphics::Rect<float>& rect,
                                                        const boost::shared_ptr<world::World_object_behavior_base>& behavior);
    // A label showing `text` at once; empty when its texture cannot be made.
    static world::World_scene::Reference new_label(world::World_scene* scene, framework::Main_window* window,
                                                   world::World_object_generator* generator,
                                                   const graphics::Rect<int>& rect, const std::string& text,
                                                   const graphics::Color<unsigned char>& color, unsigned font_size);
    // The box of a button or message window with `behavior` and, when
    // with_label is set, its label as a child (left in `label`; empty when
    // its texture cannot be made). Empty when the box cannot be made.
    static world::World_scene::Reference new_labelled_box(
        world::World_scene* scene, framework::Main_window* window, world::World_object_generator* generator,
        const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& rect,
        const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect, int with_label,
        const graphics::Rect<int>& label_rect, const std::string& text, const graphics::Color<unsigned char>& text_color,
        unsigned font_size, const boost::shared_ptr<world::World_object_behavior_base>& behavior,
        world::World_scene::Reference& label);
    // A touch area on `rect` that forwards to `behavior`, under the label
    // when there is one, else under the box.
    static world::World_scene::Reference attach_touch_area(
        world::World_scene* scene, const world::World_scene::Reference& box, const world::World_scene::Reference& label,
        const graphics::Rect<float>& rect, const boost::shared_ptr<world::World_object_behavior_base>& behavior);
};

}  // namespace zlt::gui
