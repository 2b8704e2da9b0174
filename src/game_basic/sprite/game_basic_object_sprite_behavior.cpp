/*
 * Forwards the events of a world object to the inner behaviour, and builds the objects that carry
 * such a forwarder. Each handler copies the shared pointer before it calls, so inner may be reset
 * during the call without destroying the behaviour that is running. create_collision makes the
 * sprite, gives it the behaviour and a body, and then hands the same behaviour to a touch child,
 * whose reference the wrapper keeps.
 */
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"

#include <exception>

#include "collision/collision_2d_shape_type.h"
#include "collision/collision_2d_type.h"
#include "gui/gui_widget_utility.h"

namespace zlt::game_basic {

Game_basic_object_sprite_behavior::~Game_basic_object_sprite_behavior() {}

void Game_basic_object_sprite_behavior::on_step() {
    // Held for the call: the script may drop the sprite while it steps.
    Behavior_pointer keep = inner;
    if (!keep) return;
    // Initialisation waits for the first step, so a touch, collision or prerender that comes
    // earlier reaches inner before its on_init. The flag sits on inner itself: a newly assigned
    // behaviour gets its own on_init, and one already initialised is not initialised again.
    if (keep->init_called == 0) {
        keep->on_init();
        keep->init_called = 1;
    }
    keep->on_step();
}

void Game_basic_object_sprite_behavior::on_prerender() {
    Behavior_pointer keep = inner;
    if (keep) keep->on_prerender();
}

void Game_basic_object_sprite_behavior::on_touch_down(framework::Event_touch& touch) {
    Behavior_pointer keep = inner;
    // With no inner the touch is left exactly as it came, including its unhandled flag.
    if (keep) keep->on_touch_down(touch);
}

void Game_basic_object_sprite_behavior::on_touch_move(framework::Event_touch& touch) {
    Behavior_pointer keep = inner;
    if (keep) keep->on_touch_move(touch);
}

void Game_basic_object_sprite_behavior::on_touch_up(framework::Event_touch& touch) {
    Behavior_pointer keep = inner;
    if (keep) keep->on_touch_up(touch);
}

void Game_basic_object_sprite_behavior::on_collision(world::World_object_event_collision& event) {
    Behavior_pointer keep = inner;
    if (keep) keep->on_collision(event);
}

namespace {

collision::Collision_scene::Collision_2d_reference new_rect(world::World_scene* scene,
                                                           collision::Collision_2d_type::Enum type,
                                                           const graphics::Rect<float>& r) {
    collision::Collision_scene::Collision_2d_reference shape =
        scene->collision_scene.new_item(collision::Collision_2d_shape_type::rect, type);
    shape.get_rect()->rect = collision::Collision_box(r.x, r.y, r.width, r.height);
    return shape;
}

void replace_shape(world::World_scene::World_object& o, const collision::Collision_scene::Collision_2d_reference& s) {
    // Release acts on the shape the object holds at that moment, so it must come before the new
    // one is set.
    o.release_collision_2d_reference();
    o.set_collision_2d_reference(s);
}

}  // namespace

world::World_scene::Reference Game_basic_object_sprite_behavior::create_collision(
    world::World_scene* scene, framework::Main_window*, world::World_object_generator* generator,
    const boost::shared_ptr<renderer::Texture_base>& texture, const graphics::Rect<float>& destination,
    const graphics::Color<unsigned char>& color, const graphics::Rect<float>& texture_rect, int,
    const graphics::Rect<int>&, const std::string&, const graphics::Color<unsigned char>&, const unsigned&,
    Behavior_pointer behavior) {
    world::World_scene::Reference object;
    // Callers must test the result: a null scene or generator, or a sprite that could not be made,
    // gives an unavailable reference, not an exception.
    if (scene == nullptr || generator == nullptr) return object;
    object = generator->new_item_box_sprite(texture, destination, color, texture_rect);
    if (!object.is_available()) return object;

    Game_basic_object_sprite_behavior* wrapper = nullptr;
    if (behavior) {
        // A null behaviour is allowed and yields an object with a body but no touch child. Only a
        // behaviour of another type is refused.
        wrapper = dynamic_cast<Game_basic_object_sprite_behavior*>(behavior.get());
        if (wrapper == nullptr) {
            // Marked, so the next destroy pass frees the half-built object
            // instead of leaving it in the pool for the world's whole life.
            object->value.destroy();
            throw std::bad_exception();
        }
    }
    object->value.set_behavior(behavior);
    replace_shape(object->value, new_rect(scene, collision::Collision_2d_type::collision_body, destination));

    // The touch area uses the body's rectangle: for a destination of 32 by 32 at (0, 0), both
    // cover those same units.
    if (wrapper != nullptr)
        wrapper->gui_object = gui::GUI_widget_utility::attach_touch_area(scene, object, world::World_scene::Reference(),
                                                                          destination, behavior);
    return object;
}

}  // namespace zlt::game_basic
