#pragma once
#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "world/world_scene.h"

namespace zlt::renderer {
class Texture_base;
}

namespace zlt::world {

// Builds box-sprite objects in one world.
class World_object_generator {
public:
    virtual ~World_object_generator();

    World_scene::Reference new_item_box_sprite(const boost::shared_ptr<renderer::Texture_base>& texture,
                                               const graphics::Rect<float>& rect, graphics::Color<unsigned char> color,
                                               const graphics::Rect<float>& texture_rect);
    // White shared vertices tinted by the sprite colour, so every untextured
    // box of one rectangle shares one vertex array.
    World_scene::Reference new_item_box_sprite_color(const graphics::Rect<float>& rect,
                                                     graphics::Color<unsigned char> color);

    World_scene* scene = nullptr;
};

}  // namespace zlt::world
