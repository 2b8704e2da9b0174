#pragma once
#include <string>

#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "gui/gui_behavior_touch_forward.h"
#include "world/world_object_behavior_z_inc.h"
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

// A textured box with a text label, a small icon near its lower right corner
// and, with a behaviour, a touch area three screens wide and high that
// catches every touch while it is enabled. Derived classes react to touches.
class GUI_behavior_message_window : public world::World_object_behavior_z_inc {
public:
    using Reference = world::World_scene::Reference;

    // The touch area's behaviour.
    using Collision_behavior = GUI_behavior_touch_forward;

    static Reference create(world::World_scene* scene, framework::Main_window* window,
                            world::World_object_generator* generator,
                            const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& rect,
                            const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect,
                            int with_label, const graphics::Rect<int>& label_rect, const std::string& text,
                            const graphics::Color<unsigned char>& text_color, const unsigned& font_size,
                            const boost::shared_ptr<renderer::Texture_base>& icon_texture,
                            boost::shared_ptr<world::World_object_behavior_base> behavior);

    // The world owns these objects; they are filled only with a behaviour.
    Reference object;
    Reference label;
    Reference collision;
    Reference icon;
};

}  // namespace zlt::gui
