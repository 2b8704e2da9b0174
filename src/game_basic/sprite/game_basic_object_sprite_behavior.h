#pragma once
#include <string>

#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "world/world_object_behavior_base.h"
#include "world/world_object_generator.h"
#include "world/world_scene.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::renderer {
class Texture_base;
}

namespace zlt::game_basic {

class Game_basic_root_scene;
class Game_basic_object_sprite_info;

// The behaviour of a script sprite's object in the script world: links the
// object to its record and hands every world event to the script's own
// behaviour (`inner`). Script thread only.
class Game_basic_object_sprite_behavior : public world::World_object_behavior_base {
public:
    using Behavior_pointer = boost::shared_ptr<world::World_object_behavior_base>;

    ~Game_basic_object_sprite_behavior() override;

    void on_step() override;
    void on_prerender() override;
    void on_touch_down(framework::Event_touch& touch) override;
    void on_touch_move(framework::Event_touch& touch) override;
    void on_touch_up(framework::Event_touch& touch) override;
    void on_collision(world::World_object_event_collision& event) override;

    // A box-sprite object with a collision body on `destination` and, when a
    // behaviour is given (it must be a Game_basic_object_sprite_behavior, else
    // std::bad_exception), a touch child with a touch area on the same
    // rectangle. The parameters after `texture_rect` are not used; the list is
    // that of the widgets' create.
    static world::World_scene::Reference create_collision(
        world::World_scene* scene, framework::Main_window* main_window, world::World_object_generator* generator,
        const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& destination,
        const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect, int unused_int,
        const graphics::Rect<int>& unused_rect, const std::string& unused_text,
        const graphics::Color<unsigned char>& unused_color, const unsigned& unused_flags, Behavior_pointer behavior);

    std::string name;
    Game_basic_root_scene* root = nullptr;
    world::World_scene::Reference gui_object;
    Behavior_pointer inner;
    Game_basic_object_sprite_info* info = nullptr;
};

}  // namespace zlt::game_basic
