/*
 * Turns a script's collision request into the shapes a sprite carries in the collision scene.
 * Reading and applying are separate steps: read() converts the symbol and the table into a plain
 * record, and apply() later writes that record to the sprite without calling the script again. Two
 * shapes are kept in step, a body on the sprite's own world object and a touch area on the
 * behaviour's gui_object when there is one. Script positions count y downwards, so apply() flips
 * them for the world.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_collision.h"

#include <mruby/array.h>

#include <string>

#include "collision/collision_2d_shape_type.h"
#include "collision/collision_2d_type.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"

namespace zlt::game_basic {

namespace {

using Shape = Game_basic_mruby_common_sprite_collision;
using Utility = Game_basic_mruby_common_sprite_utility;
using List = Game_basic_mruby_sprite_command_list;
using World_object = world::World_scene::World_object;
using Shape_kind = collision::Collision_2d_shape_type;
using Shape_use = collision::Collision_2d_type;

// [x, y], each element converted on its own (nil counts as 0); left out
// when absent or no Array.
Shape::Pair read_elements(Game_basic_object_mruby* host, const mrb_value& table, const char* key) {
    Shape::Pair pair;
    mrb_state* mrb = host->get_mrb();
    const mrb_value value = Utility::fetch(mrb, table, key);
    if (mrb_nil_p(value)) return pair;
    if (!mrb_array_p(value)) {
        Utility::warn_kind("collision", key, "an Array");
        return pair;
    }
    pair.given = true;
    // The pair also carries sizes: "width" => [30, 12] gives x 30 and y 12, while [30] gives y 0,
    // since a missing element reads as nil.
    pair.x = List::to_float(host, mrb_ary_ref(mrb, value, 0));
    pair.y = List::to_float(host, mrb_ary_ref(mrb, value, 1));
    return pair;
}

// Matches a Symbol by its interned id; a String such as "rect" does not match.
bool is_symbol(mrb_state* mrb, const mrb_value& value, const char* name) {
    return mrb_symbol_p(value) && mrb_symbol(value) == mrb_intern_cstr(mrb, name);
}

bool has_kind(const World_object* object, int kind) {
    return object != nullptr && object->collision_2d_reference.is_available() &&
           object->collision_2d_reference.type == kind;
}

}  // namespace

Shape Shape::read(Game_basic_object_mruby* host, const mrb_value& type, const mrb_value& table) {
    Shape shape;
    mrb_state* mrb = host->get_mrb();
    // An unknown type becomes other, which apply() ignores, whereas none removes the shapes.
    shape.type = is_symbol(mrb, type, "none")     ? Type::none
                 : is_symbol(mrb, type, "rect")   ? Type::rect
                 : is_symbol(mrb, type, "circle") ? Type::circle
                                                  : Type::other;
    // Neither type needs numbers, so the table is not looked at and no conversion can raise.
    if (shape.type == Type::other || shape.type == Type::none) return shape;
    shape.center = is_symbol(mrb, Utility::fetch(mrb, table, "mode"), "center");
    // Size is read for the matching type alone: a "radius" given with :rect is never converted.
    if (shape.type == Type::rect) shape.width = read_elements(host, table, "width");
    const mrb_value radius = Utility::fetch(mrb, table, "radius");
    if (shape.type == Type::circle && !mrb_nil_p(radius)) {
        shape.radius_given = true;
        shape.radius = List::to_float(host, radius);
    }
    shape.position = read_elements(host, table, "position");
    const mrb_value group = Utility::fetch(mrb, table, "group_id");
    if (!mrb_nil_p(group)) {
        shape.group_given = true;
        shape.group = List::to_int(host, group);
    }
    return shape;
}

void Shape::apply(Game_basic_object_sprite_info& info) const {
    if (type == Type::other || !info.object.is_available()) return;
    World_object& object = info.object->value;
    // The touch area belongs to a second world object, reached through the behaviour; without one,
    // only the body is handled.
    auto* wrapper = dynamic_cast<Game_basic_object_sprite_behavior*>(object.behavior.get());
    World_object* touch =
        wrapper != nullptr && wrapper->gui_object.is_available() ? &wrapper->gui_object->value : nullptr;
    const int kind = type == Type::rect ? Shape_kind::rect : Shape_kind::circle;
    // If either shape is missing or of another kind, both are released, so body and touch area
    // never differ in kind. The new shapes do not inherit the old size, position or group.
    if (type == Type::none || !has_kind(&object, kind) || (touch != nullptr && !has_kind(touch, kind))) {
        object.release_collision_2d_reference();
        if (touch != nullptr) touch->release_collision_2d_reference();
    }
    if (type == Type::none || object.scene == nullptr) return;
    collision::Collision_scene& shapes = object.scene->collision_scene;
    const auto shape_kind = static_cast<Shape_kind::Enum>(kind);
    // A shape that survived the check above is reused, which lets a table with just "position"
    // keep the current size.
    if (!object.collision_2d_reference.is_available())
        object.set_collision_2d_reference(shapes.new_item(shape_kind, Shape_use::collision_body));
    if (touch != nullptr && !touch->collision_2d_reference.is_available())
        touch->set_collision_2d_reference(shapes.new_item(shape_kind, Shape_use::touch_area));

    const collision::Collision_scene::Collision_2d_reference& body = object.collision_2d_reference;
    const math::Vector2 offset = info.center_offset;
    if (type == Type::rect) {
        collision::Collision_box& r = body.get_rect()->rect;
        // Size goes first because the y below is worked out from r.height.
        if (width.given) {
            r.width = width.x;
            r.height = width.y;
        }
        if (position.given) {
            r.x = center ? position.x : position.x - offset.x;
            // The box is stored from its low-y edge, hence the height taken off after the flip.
            // With offset (50, 40), size 20 x 10 and position (5, 8), x is 5 - 50 = -45 and y is
            // 40 - 8 - 10 = 22.
            r.y = center ? -position.y - r.height : offset.y - position.y - r.height;
        }
        // Copied whole on each call, so the touch area also follows values this request left
        // alone.
        if (touch != nullptr) touch->collision_2d_reference.get_rect()->rect = r;
    } else {
        auto circle = body.get_circle();
        if (radius_given) circle->radius = radius;
        if (position.given) {
            circle->center.x = center ? position.x : position.x - offset.x;
            // A circle is placed by its centre, so no size is taken off: with offset (50, 40),
            // position (50, 40) lands on (0, 0).
            circle->center.y = center ? -position.y : offset.y - position.y;
        }
        if (touch != nullptr) {
            auto touch_circle = touch->collision_2d_reference.get_circle();
            touch_circle->center = circle->center;
            touch_circle->radius = circle->radius;
        }
    }
    // The group goes to the body alone; the touch area's group_id is not set here.
    if (group_given) body->group_id = group;
}

}  // namespace zlt::game_basic
