/*
 * Creates objects that carry a box sprite. Each function puts the sprite on a local template and
 * lets the scene's new_item copy that into a pooled object, which also gets a transform if the
 * sprite brought none. The object comes back without a parent, so step does not reach it until the
 * caller adds it below a space's root.
 */
#include "world/world_object_generator.h"

#include "renderer/texture_base.h"

namespace zlt::world {

World_object_generator::~World_object_generator() {}

World_scene::Reference World_object_generator::new_item_box_sprite(
    const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& rect,
    graphics::Color<unsigned char> color, const graphics::Rect<float>& texture_rect) {
    if (scene == nullptr) return World_scene::Reference();
    World_scene::World_object tpl;
    tpl.set_sprite_reference(scene->sprite_renderer.add_box_sprite(texture, rect, color, texture_rect));
    return scene->new_item(tpl);
}

World_scene::Reference World_object_generator::new_item_box_sprite_color(const graphics::Rect<float>& rect,
                                                                         graphics::Color<unsigned char> color) {
    // Without a scene there is no pool to draw from, so the caller gets an empty reference and
    // must check it.
    if (scene == nullptr) return World_scene::Reference();
    World_scene::World_object tpl;
    renderer::Sprite_renderer::Reference sprite =
        scene->sprite_renderer.add_box_sprite(boost::shared_ptr<renderer::Texture_base>(), rect,
                                              graphics::Color<unsigned char>(255, 255, 255, 255),
                                              graphics::Rect<float>(0.0f, 0.0f, 1.0f, 1.0f));
    sprite->color = color;
    tpl.set_sprite_reference(sprite);
    return scene->new_item(tpl);
}

}  // namespace zlt::world
