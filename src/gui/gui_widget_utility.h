#pragma once
#include <string>

#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "world/world_scene.h"

namespace zlt::framework {
class Main_window;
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
};

}  // namespace zlt::gui
