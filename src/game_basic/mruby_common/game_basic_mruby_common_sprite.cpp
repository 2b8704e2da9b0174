/*
 * Implements what a script can do with a single sprite: place and colour it, nest it, give it
 * vertices, text, data, events, collision shapes and command lists. A method reads its arguments,
 * then finds its receiver through live, record or record_in, and returns nil when no live sprite
 * is behind it. Appearance setters change the Info record, either through its own methods or by
 * writing a field and raising dirty flags, and the getters read that record back. Commands work on
 * the Behavior's lists and running steps, data and events on Hashes of the per-sprite table. init
 * creates the tables and the context and registers the methods.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_sprite.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "font/font_device.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_collision.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_mruby_common_text.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "mruby/mruby_utility_template.h"
#include "mruby/mruby_wrapper.h"
#include "renderer/texture_base.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using State = Game_basic_mruby_common_state;
using Info = Game_basic_object_sprite_info;
using Behavior = Game_basic_object_mruby_sprite_behavior;
using Utility = Game_basic_mruby_common_sprite_utility;
using Method = Game_basic_mruby_method;
using Vertex = Info::Vertex;
using Convert = mruby::Mruby_utility_template<mruby::Mruby_wrapper>;
using Step_type = Game_basic_mruby_sprite_command_step_type;
using Object_reference = world::World_scene::Reference;

// ---- shared by the methods ----

Behavior* live(mrb_state* mrb, const mrb_value& self) { return Utility::live_receiver(mrb, self); }

// Callers must test the result for null before any use; they turn null into a nil return to the
// script.
Info* record(mrb_state* mrb, const mrb_value& self) {
    Behavior* behavior = live(mrb, self);
    return behavior != nullptr ? behavior->sprite_info : nullptr;
}

mrb_value floats(mrb_state* mrb, float a, float b) {
    const mrb_value values[2] = {mrb_float_value(mrb, a), mrb_float_value(mrb, b)};
    return mrb_ary_new_from_values(mrb, 2, values);
}

// Copied at once, because mruby may unpack a short symbol into a buffer that the next name lookup
// overwrites.
std::string text_of(mrb_state* mrb, mrb_sym symbol) {
    mrb_int length = 0;
    const char* text = mrb_sym_name_len(mrb, symbol, &length);
    return std::string(text, static_cast<size_t>(length));
}

// A colour component: the whole number's low eight bits.
unsigned char byte_of(mrb_state* mrb, const mrb_value& value) {
    // Values wrap and are not clamped: 255 stays 255, 256 becomes 0, 300 becomes 44 and -1 becomes
    // 255.
    if (mrb_integer_p(value)) return static_cast<unsigned char>(mrb_integer(value) & 0xff);
    return static_cast<unsigned char>(Convert::mrb_value_to_int(mrb, value) & 0xff);
}

// Reads vertex i from flat arrays, two numbers per point and four per colour: i = 2 takes points 4
// and 5 and colours 8 to 11. The caller makes sure that i is in range. Texture coordinates stay 0
// unless the caller sets them.
Vertex vertex_at(mrb_state* mrb, const mrb_value& points, const mrb_value& colors, mrb_int i) {
    Vertex v;
    v.x = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, points, 2 * i));
    v.y = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, points, 2 * i + 1));
    v.z = 0.0f;
    v.r = byte_of(mrb, mrb_ary_ref(mrb, colors, 4 * i));
    v.g = byte_of(mrb, mrb_ary_ref(mrb, colors, 4 * i + 1));
    v.b = byte_of(mrb, mrb_ary_ref(mrb, colors, 4 * i + 2));
    v.a = byte_of(mrb, mrb_ary_ref(mrb, colors, 4 * i + 3));
    v.u = v.v = 0.0f;
    return v;
}

// Replaces the whole vertex list; an empty one clears the old vertices. Type 0 is used for
// triangles and rectangles, 1 for lines. The type and the list are flagged together because the
// same vertices mean something else under another type.
void set_vertices(Info& info, std::vector<Vertex>&& vertices, int primitive_type) {
    info.primitive_type = primitive_type;
    info.primitive_type_dirty = 1;
    info.vertices = std::move(vertices);
    info.vertices_dirty = 1;
    info.dirty = 1;
}

// 1 / the image's width and height, or 1 where there is no such texture
// (or one of size 0).
void texel_factors(Info& info, float& a, float& b) {
    // With factors of 1, set_rects works on in plain texel units. A 256 by 128 texture gives
    // 0.00390625 and 0.0078125. The size test below also keeps the divisions from dividing by
    // zero.
    a = b = 1.0f;
    if (info.texture_name.empty()) return;
    boost::shared_ptr<renderer::Texture_base> texture = Info::pool_texture(info.get_root(), info.texture_name);
    if (!texture || texture->get_original_width() == 0 || texture->get_original_height() == 0) return;
    a = 1.0f / static_cast<float>(texture->get_original_width());
    b = 1.0f / static_cast<float>(texture->get_original_height());
}

// Six vertices of rectangle i: its texels inset by half a texel.
void push_rect(mrb_state* mrb, std::vector<Vertex>& out, const mrb_value& rects, const mrb_value& colors,
               const mrb_value& uvs, mrb_int i, float a, float b) {
    // r is x, y, width and height of the rectangle, t the same four for its source area in texels.
    float r[4], t[4];
    for (mrb_int k = 0; k < 4; ++k) {
        r[k] = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, rects, 4 * i + k));
        t[k] = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, uvs, 4 * i + k));
    }
    // Only the colour and z of this vertex are kept. vertex_at reads the rectangle array in pairs,
    // so its x and y are not those of rectangle i; the corner loop overwrites them, and u and v
    // too.
    Vertex v = vertex_at(mrb, rects, colors, i);
    // The edges land on the centres of the first and last texel, so filtering does not mix in the
    // neighbours. For a source area of 32, 0, 16, 16 in a 256 by 128 texture, u runs from 32.5 /
    // 256 to 47.5 / 256 and v from 0.5 / 128 to 15.5 / 128.
    const float ul = a * (t[0] + 0.5f), vt = b * (t[1] + 0.5f), ur = ul + a * (t[2] - 1.0f),
                vb = vt + b * (t[3] - 1.0f);
    // Two triangles that share a diagonal. Rectangle 10, 20, 30, 40 gives (10, 20), (40, 20), (10,
    // 60) and then (10, 60), (40, 20), (40, 60).
    const float corners[6][4] = {{r[0], r[1], ul, vt},        {r[0] + r[2], r[1], ur, vt},
                                 {r[0], r[1] + r[3], ul, vb}, {r[0], r[1] + r[3], ul, vb},
                                 {r[0] + r[2], r[1], ur, vt}, {r[0] + r[2], r[1] + r[3], ur, vb}};
    for (const auto& c : corners) {
        v.x = c[0];
        v.y = c[1];
        v.u = c[2];
        v.v = c[3];
        out.push_back(v);
    }
}

// True when `node` is `object` or lies below it.
bool is_below(const Object_reference& object, Object_reference node) {
    // Walks up through the parents until one is no longer available. Index and id must both match,
    // so an equal index with a different id counts as another object.
    while (node.is_available()) {
        if (node.index == object.index && node.id == object.id) return true;
        node = node->parent;
    }
    return false;
}

// The sprite's object under a new parent, at the same script coordinates,
// which count from the new parent's reference corner.
void reparent(Info& info, const Object_reference& parent, int parent_id) {
    // The position has to be read before add_child, since it is relative to the parent; setting it
    // after the move gives the object the same numbers under the new parent.
    const math::Vector3 at = info.get_script_position();
    parent->add_child(info.object);
    info.parent_id = parent_id;
    info.parent_dirty = 1;
    info.dirty = 1;
    info.set_position(at);
}

// The sprite object behind a world object, while its sprite is not removed.
mrb_value sprite_of_object(const Object_reference& object) {
    // An object without a script behaviour, or whose per-sprite table is already nil, gives nil,
    // so removed sprites do not come back to scripts through the hierarchy.
    Behavior* behavior = Behavior::of(Info::get_info(object));
    return behavior != nullptr && !mrb_nil_p(behavior->table) ? behavior->sprite : mrb_nil_value();
}

// ---- placement and appearance ----

// The two Float arguments of the placement methods, read from the call's
// frame when both are plain numbers (a script's every-frame set_position);
// anything else goes through mrb_get_args, its conversions and its errors.
void two_floats(mrb_state* mrb, mrb_float& x, mrb_float& y) {
    // In the call frame stack[0] is self and the arguments start at 1. The counts must be exactly
    // two positional arguments and no keywords; a call whose arguments were packed into an Array
    // has another n and takes the slow path.
    const mrb_callinfo* ci = mrb->c->ci;
    if (ci->n == 2 && ci->nk == 0) {
        const mrb_value a = ci->stack[1], b = ci->stack[2];
        const bool a_number = mrb_float_p(a) || mrb_integer_p(a), b_number = mrb_float_p(b) || mrb_integer_p(b);
        if (a_number && b_number) {
            // An Integer is widened to a float here, as the "f" format would do, so
            // set_position(3, 4) acts the same on both paths.
            x = mrb_float_p(a) ? mrb_float(a) : static_cast<mrb_float>(mrb_integer(a));
            y = mrb_float_p(b) ? mrb_float(b) : static_cast<mrb_float>(mrb_integer(b));
            return;
        }
    }
    mrb_get_args(mrb, "ff", &x, &y);
}

// The center_position pair works on the record's own position, while set_position and get_position
// go through its left top corner. Mixing a getter of one pair with a setter of the other moves the
// sprite by the distance between the two points.
mrb_value set_center_position(mrb_state* mrb, mrb_value self) {
    mrb_float x = 0, y = 0;
    two_floats(mrb, x, y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->set_position(math::Vector3(static_cast<float>(x), static_cast<float>(y), 0.0f));
    return self;
}

mrb_value get_center_position(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    const math::Vector3 p = info->get_script_position();
    return floats(mrb, p.x, p.y);
}

mrb_value set_position(mrb_state* mrb, mrb_value self) {
    mrb_float x = 0, y = 0;
    two_floats(mrb, x, y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->set_left_top(math::Vector3(static_cast<float>(x), static_cast<float>(y), 0.0f));
    return self;
}

mrb_value get_position(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Counterpart of set_left_top, so a script can feed the result back into set_position.
    const math::Vector3 p = info->get_script_left_top();
    return floats(mrb, p.x, p.y);
}

mrb_value set_rotation(mrb_state* mrb, mrb_value self) {
    mrb_float angle = 0;
    mrb_get_args(mrb, "f", &angle);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->set_rotation(static_cast<float>(angle));
    return self;
}

mrb_value get_rotation(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? mrb_float_value(mrb, info->rotation) : mrb_nil_value();
}

mrb_value set_scale(mrb_state* mrb, mrb_value self) {
    mrb_float x = 0, y = 0;
    two_floats(mrb, x, y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Scripts scale x and y only; z is fixed at 1, and get_scale leaves it out.
    info->set_scale(math::Vector3(static_cast<float>(x), static_cast<float>(y), 1.0f));
    return self;
}

mrb_value get_scale(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? floats(mrb, info->scale.x, info->scale.y) : mrb_nil_value();
}

mrb_value set_color(mrb_state* mrb, mrb_value self) {
    mrb_int r = 0, g = 0, b = 0, a = 0;
    mrb_get_args(mrb, "iiii", &r, &g, &b, &a);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Each component keeps its low eight bits, as in byte_of: 256 turns into 0 and does not stop
    // at 255.
    info->color = graphics::Color<unsigned char>(r & 0xff, g & 0xff, b & 0xff, a & 0xff);
    info->color_dirty = info->dirty = 1;
    return self;
}

mrb_value get_color(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    const graphics::Color<unsigned char>& c = info->color;
    const mrb_value values[4] = {mrb_fixnum_value(c.r), mrb_fixnum_value(c.g), mrb_fixnum_value(c.b),
                                 mrb_fixnum_value(c.a)};
    return mrb_ary_new_from_values(mrb, 4, values);
}

// A size or offset of the record; `Rebuild` recomputes the destination
// rectangle (and the align mode) from it.
template <math::Vector2 Info::*Field, bool Rebuild>
mrb_value set_vector(mrb_state* mrb, mrb_value self) {
    mrb_float x = 0, y = 0;
    two_floats(mrb, x, y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->*Field = math::Vector2(static_cast<float>(x), static_cast<float>(y));
    // The field is written first because the rectangle is computed from it. set_src_size uses
    // Rebuild = false: there only the field changes, with no recalculation and no dirty flag
    // raised here.
    if (Rebuild) info->calc_destination_rect();
    return self;
}

// The member pointer picks the field at compile time, so one body serves the center offset, source
// size and destination size getters.
template <math::Vector2 Info::*Field>
mrb_value get_vector(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? floats(mrb, (info->*Field).x, (info->*Field).y) : mrb_nil_value();
}

mrb_value copy_rect(mrb_state* mrb, mrb_value self) {
    mrb_int column = 0, row = 0;
    mrb_get_args(mrb, "ii", &column, &row);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // The arguments are wrapped as mruby values again because Convert, which brings them down to
    // int, takes a value and not an mrb_int.
    info->copy_rect(Convert::mrb_value_to_int(mrb, mrb_fixnum_value(column)),
                    Convert::mrb_value_to_int(mrb, mrb_fixnum_value(row)));
    return self;
}

mrb_value set_visible(mrb_state* mrb, mrb_value self) {
    mrb_value flag = mrb_nil_value();
    mrb_get_args(mrb, "o", &flag);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Ruby truth decides: nil and false hide the sprite, everything else shows it, the number 0
    // included. The call covers the children as well.
    info->set_visible_with_child(mrb_test(flag) ? 1 : 0);
    return self;
}

mrb_value get_visible(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    // Answers from visible_request, where any nonzero number counts as true.
    return info != nullptr ? mrb_bool_value(info->visible_request != 0) : mrb_nil_value();
}

mrb_value set_render_way_type(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0;
    mrb_get_args(mrb, "n", &type);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // The position in this list is the number stored in the record, so :add stores 2; reordering
    // the names would change what scripts get. An unknown name matches nothing, leaves the record
    // and its flags alone and still returns self.
    const char* const names[] = {"opaque", "translucent", "add", "sub"};
    for (int i = 0; i < 4; ++i) {
        if (type != mrb_intern_cstr(mrb, names[i])) continue;
        info->render_way_type = i;
        info->render_way_type_dirty = info->dirty = 1;
    }
    return self;
}

mrb_value get_texture_name(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Interned by length, so the bytes of the name are taken as they are. A sprite without a
    // texture name gives the empty symbol.
    return mrb_symbol_value(mrb_intern(mrb, info->texture_name.data(), info->texture_name.size()));
}

// ---- hierarchy ----

mrb_value sprite_delete(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    Behavior::destroy_sprite(mrb, info);
    return self;
}

mrb_value add_child(mrb_state* mrb, mrb_value self) {
    mrb_value child = mrb_nil_value();
    mrb_get_args(mrb, "o", &child);
    // Checked before the receiver is looked up, so an argument of another class raises a TypeError
    // even when the receiver is already gone.
    if (!mrb_obj_is_kind_of(mrb, child, mrb_class_get(mrb, "ZoltaCommonSprite")))
        mrb_raisef(mrb, E_TYPE_ERROR, "add_child takes a ZoltaCommonSprite, not %C", mrb_obj_class(mrb, child));
    Info* info = record(mrb, self);
    // The child is looked up only when the parent was found. A null child_info therefore stands
    // for either one missing, and the test below stops there before it would use info.
    Info* child_info = info != nullptr ? record(mrb, child) : nullptr;
    if (child_info == nullptr || !info->object.is_available() || !child_info->object.is_available())
        return mrb_nil_value();
    // Refuses a move that would close a ring. With A above B, B.add_child(A) walks from B to its
    // parent A, finds the child there and returns nil. In a ring the upward walk of is_below could
    // go round without end.
    if (is_below(child_info->object, info->object)) {
        system::Logger::log(system::Log_type::Warn, "add_child: sprite " + std::to_string(child_info->id) +
                                                        " is sprite " + std::to_string(info->id) +
                                                        " or above it; the tree stays as it is.");
        return mrb_nil_value();
    }
    reparent(*child_info, info->object, info->id);
    return self;
}

// Hangs the sprite directly under the root of the scene's default space, with parent id 0 and its
// script coordinates unchanged. Each link on the way to that root is tested, and a missing one
// gives nil with the sprite left where it was.
mrb_value remove_from_parent(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr || !info->object.is_available() || info->object->value.scene == nullptr) return mrb_nil_value();
    const auto& space = info->object->value.scene->default_space;
    if (!space || !space->root.is_available()) return mrb_nil_value();
    reparent(*info, space->root, 0);
    return self;
}

mrb_value get_parent(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr || !info->object.is_available()) return mrb_nil_value();
    // A sprite directly under the space's root gets nil unless that root has a live sprite behind
    // it.
    return sprite_of_object(info->object->parent);
}

mrb_value get_children(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr || !info->object.is_available()) return mrb_nil_value();
    // A live sprite without children returns an empty Array; nil is kept for a receiver that is
    // gone.
    mrb_value children = mrb_ary_new(mrb);
    const Object_reference first = info->object->first_child;
    // The siblings may form a ring, so the walk ends on coming back to the first child, or at a
    // reference that is not available. The step to next is taken before the comparison: an only
    // child that points to itself is added once and the loop ends.
    for (Object_reference c = first; c.is_available();) {
        const mrb_value sprite = sprite_of_object(c);
        if (!mrb_nil_p(sprite)) mrb_ary_push(mrb, children, sprite);
        c = c->next;
        if (c.index == first.index && c.id == first.id) break;
    }
    return children;
}

// ---- vertices ----

mrb_value set_triangles(mrb_state* mrb, mrb_value self) {
    mrb_value points = mrb_nil_value(), colors = mrb_nil_value(), uvs = mrb_nil_value();
    mrb_get_args(mrb, "AAA", &points, &colors, &uvs);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // The shortest array decides how many vertices are made, and the rest is ignored: 12 point
    // numbers, 24 colour numbers and 10 texture numbers give min(6, 6, 5) = 5. The count is in
    // vertices and is not rounded to whole triangles.
    const mrb_int n = std::min({RARRAY_LEN(points) / 2, RARRAY_LEN(colors) / 4, RARRAY_LEN(uvs) / 2});
    std::vector<Vertex> vertices;
    for (mrb_int i = 0; i < n; ++i) {
        Vertex v = vertex_at(mrb, points, colors, i);
        // Texture coordinates are stored as the script gives them, while set_rects takes texels
        // and converts them.
        v.u = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, uvs, 2 * i));
        v.v = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, uvs, 2 * i + 1));
        vertices.push_back(v);
    }
    set_vertices(*info, std::move(vertices), 0);
    return self;
}

mrb_value set_lines(mrb_state* mrb, mrb_value self) {
    mrb_value points = mrb_nil_value(), colors = mrb_nil_value();
    mrb_get_args(mrb, "AA", &points, &colors);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Counts vertices, not lines: 8 point numbers and 16 colour numbers give 4. Lines have no
    // texture argument, so u and v stay 0.
    const mrb_int n = std::min(RARRAY_LEN(points) / 2, RARRAY_LEN(colors) / 4);
    std::vector<Vertex> vertices;
    for (mrb_int i = 0; i < n; ++i) vertices.push_back(vertex_at(mrb, points, colors, i));
    set_vertices(*info, std::move(vertices), 1);
    return self;
}

mrb_value set_rects(mrb_state* mrb, mrb_value self) {
    mrb_value rects = mrb_nil_value(), colors = mrb_nil_value(), uvs = mrb_nil_value();
    mrb_get_args(mrb, "AAA", &rects, &colors, &uvs);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Counts whole rectangles, four numbers from each array: lengths 8, 4 and 8 give min(2, 1, 2)
    // = 1, which becomes six vertices.
    const mrb_int n = std::min({RARRAY_LEN(rects) / 4, RARRAY_LEN(colors) / 4, RARRAY_LEN(uvs) / 4});
    float a = 1.0f, b = 1.0f;
    // Taken once for all rectangles, from the texture the record names at this moment. The scaled
    // coordinates are stored in the vertices, so after a change to a texture of another size the
    // script has to call set_rects again.
    texel_factors(*info, a, b);
    std::vector<Vertex> vertices;
    for (mrb_int i = 0; i < n; ++i) push_rect(mrb, vertices, rects, colors, uvs, i, a, b);
    set_vertices(*info, std::move(vertices), 0);
    return self;
}

// ---- data, events, commands ----

// The sprite's :variable Hash, found by its own id; nil when it has none
// (reported when the per-sprite table itself is missing).
mrb_value own_variables(State& state, const Info& info) {
    // A missing entry is reported but does not end the function; the result is then nil, and the
    // callers need no test of their own for that case.
    const mrb_value entry = Utility::get_table_entry(state, info.id);
    if (mrb_nil_p(entry))
        Utility::report(state.host, "sprite set_data, cannot find " + std::to_string(info.id) + "sprite.");
    return Utility::fetch_hash(state.get_mrb(), entry, "variable");
}

// The method's state and its receiver's live record; null while the host stops.
Info* record_in(mrb_state* mrb, const mrb_value& self, State*& state) {
    // state is written even when the result is null, and may itself be null then, so callers have
    // to test the returned record before they use state.
    state = State::of(mrb);
    Behavior* behavior = state != nullptr ? Utility::live_sprite(*state, self) : nullptr;
    return behavior != nullptr ? behavior->sprite_info : nullptr;
}

mrb_value set_data(mrb_state* mrb, mrb_value self) {
    mrb_sym key = 0;
    mrb_value value = mrb_nil_value();
    mrb_get_args(mrb, "no", &key, &value);
    State* state = nullptr;
    Info* info = record_in(mrb, self, state);
    // own_variables runs only with a live record, so a removed sprite returns nil without a
    // report.
    const mrb_value variables = info != nullptr ? own_variables(*state, *info) : mrb_nil_value();
    if (mrb_nil_p(variables)) return mrb_nil_value();
    Utility::store(mrb, variables, mrb_symbol_value(key), value);
    return self;
}

mrb_value get_data(mrb_state* mrb, mrb_value self) {
    mrb_sym key = 0;
    mrb_get_args(mrb, "n", &key);
    State* state = nullptr;
    Info* info = record_in(mrb, self, state);
    if (info == nullptr) return mrb_nil_value();
    // The temporary string lives until the end of the whole expression, so the pointer from
    // c_str() stays valid during the fetch.
    return Utility::fetch(mrb, own_variables(*state, *info), text_of(mrb, key).c_str());
}

mrb_value sprite_event(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_value handler = mrb_nil_value(), block = mrb_nil_value();
    mrb_get_args(mrb, "n|o&", &name, &handler, &block);
    Behavior* behavior = live(mrb, self);
    const mrb_value events = behavior != nullptr ? Utility::fetch_hash(mrb, behavior->table, "event") : mrb_nil_value();
    if (mrb_nil_p(events)) return mrb_nil_value();
    // A block wins over the handler argument. With neither, nil is what goes to store under this
    // name.
    Utility::store(mrb, events, mrb_symbol_value(name), mrb_nil_p(block) ? handler : block);
    return self;
}

mrb_value set_commands(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0, name = 0;
    mrb_value commands = mrb_nil_value();
    mrb_get_args(mrb, "nnA", &type, &name, &commands);
    Behavior* behavior = live(mrb, self);
    if (behavior == nullptr) return mrb_nil_value();
    // An unknown type has no lists and is skipped, still returning self. This only builds the
    // list; run_commands starts it, and finds the one built here before it looks into the
    // per-sprite table.
    if (Behavior::List_map* lists = behavior->lists_of(type)) behavior->build_list(*lists, name, commands);
    return self;
}

// The running steps of motion (types 1 to 4) or of animation (5 and 6).
void drop_steps(Behavior& behavior, bool motion) {
    // Erasing makes the iterator invalid, so the loop goes on from the one erase returns. The
    // comparison serves both kinds: a step of type 5 has of_motion false, so it is dropped when
    // motion is false and kept when motion is true.
    for (auto it = behavior.steps.begin(); it != behavior.steps.end();) {
        const bool of_motion = it->first <= Step_type::motion_wait;
        it = of_motion == motion ? behavior.steps.erase(it) : std::next(it);
    }
}

// Whether `lists` has the list `name`, built from the per-sprite table's
// :commands when it had none.
bool find_or_build(mrb_state* mrb, Behavior& behavior, Behavior::List_map& lists, const char* kind, mrb_sym name) {
    // A list that is already built wins, so changing the :commands array later has no effect here
    // for that name; set_commands builds the list anew.
    if (lists.count(name) != 0) return true;
    const mrb_value arrays = Utility::fetch_hash(mrb, Utility::fetch_hash(mrb, behavior.table, "commands"), kind);
    // arrays is nil when the sprite has no commands of this kind, and mrb_hash_fetch must not be
    // given anything but a Hash.
    const mrb_value array =
        mrb_hash_p(arrays) ? mrb_hash_fetch(mrb, arrays, mrb_symbol_value(name), mrb_nil_value()) : mrb_nil_value();
    if (!mrb_array_p(array)) return false;
    behavior.build_list(lists, name, array);
    return true;
}

mrb_value run_commands(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0, name = 0;
    mrb_get_args(mrb, "nn", &type, &name);
    Behavior* behavior = live(mrb, self);
    if (behavior == nullptr) return mrb_nil_value();
    const bool motion = type == mrb_intern_lit(mrb, "motion");
    // A type other than :motion and :animation starts nothing and returns self, unlike an unknown
    // list name, which returns nil.
    if (!motion && type != mrb_intern_lit(mrb, "animation")) return self;
    Behavior::List_map& lists = motion ? behavior->motion_lists : behavior->animation_lists;
    // Comes before any step is dropped: when the name has no list, the sprite goes on with what it
    // was running.
    if (!find_or_build(mrb, *behavior, lists, motion ? "motion" : "animation", name)) return mrb_nil_value();
    // Clears only the steps of the kind being started, so a new motion leaves a running animation
    // alone and the other way round. It has to come before the start, or it could drop the steps
    // of the new list.
    drop_steps(*behavior, motion);
    // start_command_list stops the current list of the kind.
    behavior->start_command_list(lists, name);
    return self;
}

// ---- text ----

// An Integer attribute and its dirty flag.
template <int32_t Info::*Field, int32_t Info::*Flag>
mrb_value set_attribute(mrb_state* mrb, mrb_value self) {
    mrb_int value = 0;
    mrb_get_args(mrb, "i", &value);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Brought down to the 32 bits of the record's field through Convert, which takes an mruby
    // value.
    info->*Field = Convert::mrb_value_to_int(mrb, mrb_fixnum_value(value));
    // The flag names the attribute that changed and dirty marks the record as a whole; the setters
    // here that write fields directly raise both.
    info->*Flag = info->dirty = 1;
    return self;
}

// Reads the field that set_attribute writes, so a script gets its new value back at once.
template <int32_t Info::*Field>
mrb_value get_attribute(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? mrb_fixnum_value(info->*Field) : mrb_nil_value();
}

mrb_value set_text(mrb_state* mrb, mrb_value self) {
    mrb_value text = mrb_nil_value();
    mrb_get_args(mrb, "S", &text);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->text = Game_basic_mruby_common_support::cut_at_nul(text);
    info->text_dirty = info->dirty = 1;
    return self;
}

mrb_value get_text(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    // Built from pointer and length as a new String, so a script that changes the result does not
    // change the sprite's text.
    return info != nullptr ? mrb_str_new(mrb, info->text.data(), info->text.size()) : mrb_nil_value();
}

mrb_value get_font_line_height(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    // Depends on the point size alone: kerning and interline spacing do not enter into it.
    return mrb_fixnum_value(font::Font_device::get_line_height(static_cast<float>(info->font_point_size)));
}

mrb_value get_text_draw_size(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    math::Vector2_template<int> size;
    std::string fitting;
    // measure fills both results, the size and the part of the text that fits; this method uses
    // the size, and get_text_draw_target the text. Nothing is cached, so each call measures again
    // with the record's current values.
    Game_basic_mruby_common_text::measure(*info, size, fitting);
    // The measured size is in whole numbers, but scripts receive Floats, as from the other size
    // getters.
    const mrb_value values[2] = {mrb_float_value(mrb, size.x), mrb_float_value(mrb, size.y)};
    return mrb_ary_new_from_values(mrb, 2, values);
}

mrb_value get_text_draw_target(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    math::Vector2_template<int> size;
    std::string fitting;
    Game_basic_mruby_common_text::measure(*info, size, fitting);
    // Cuts at the first NUL: "abc" followed by a NUL gives a find result of 3 and so "abc".
    // Without one, find returns npos and substr keeps the whole string.
    const std::string text = fitting.substr(0, fitting.find('\0'));
    return mrb_str_new(mrb, text.data(), text.size());
}

// ---- collision and touch shapes ----

mrb_value set_sprite_collision(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0;
    mrb_value table = mrb_nil_value();
    mrb_get_args(mrb, "nH", &type, &table);
    State* state = State::of(mrb);
    // Goes through live_sprite and not through live, because the state is needed anyway: read
    // takes its host.
    Behavior* behavior = state != nullptr ? Utility::live_sprite(*state, self) : nullptr;
    if (behavior == nullptr) return mrb_nil_value();
    // read turns the type and the Hash into a temporary shape description, and only apply touches
    // the record.
    Game_basic_mruby_common_sprite_collision::read(&state->host, mrb_symbol_value(type), table)
        .apply(*behavior->sprite_info);
    return self;
}

// The sizes and offsets under their script names.
constexpr mrb_func_t set_center_offset = set_vector<&Info::center_offset, true>;
// These have to be constexpr: the rows below take the function as a template argument, which must
// be a compile-time constant.
constexpr mrb_func_t get_center_offset = get_vector<&Info::center_offset>;
constexpr mrb_func_t set_src_size = set_vector<&Info::source_size, false>;
constexpr mrb_func_t get_src_size = get_vector<&Info::source_size>;
constexpr mrb_func_t set_dest_size = set_vector<&Info::destination_size, true>;
constexpr mrb_func_t get_dest_size = get_vector<&Info::destination_size>;

// The font attributes under their script names.
constexpr mrb_func_t set_font_point_size = set_attribute<&Info::font_point_size, &Info::font_point_size_dirty>;
constexpr mrb_func_t get_font_point_size = get_attribute<&Info::font_point_size>;
constexpr mrb_func_t set_font_kerning = set_attribute<&Info::font_kerning, &Info::font_kerning_dirty>;
constexpr mrb_func_t get_font_kerning = get_attribute<&Info::font_kerning>;
constexpr mrb_func_t set_font_interline_spacing =
    set_attribute<&Info::font_interline_spacing, &Info::font_interline_spacing_dirty>;
constexpr mrb_func_t get_font_interline_spacing = get_attribute<&Info::font_interline_spacing>;

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

// The script name and the function name differ for delete, event and collision, which run
// sprite_delete, sprite_event and set_sprite_collision. All rows are instance methods bound to the
// script thread, so the bodies may use mruby values and the records without locking here.
const Method methods[] = {
    Method::row<sprite_delete>("ZoltaCommonSprite", "delete", instance, MRB_ARGS_ANY(), script),
    Method::row<set_commands>("ZoltaCommonSprite", "set_commands", instance, MRB_ARGS_REQ(3), script),
    Method::row<run_commands>("ZoltaCommonSprite", "run_commands", instance, MRB_ARGS_REQ(2), script),
    Method::row<set_center_position>("ZoltaCommonSprite", "set_center_position", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_center_position>("ZoltaCommonSprite", "get_center_position", instance, MRB_ARGS_ANY(), script),
    Method::row<set_position>("ZoltaCommonSprite", "set_position", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_position>("ZoltaCommonSprite", "get_position", instance, MRB_ARGS_ANY(), script),
    Method::row<set_rotation>("ZoltaCommonSprite", "set_rotation", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_rotation>("ZoltaCommonSprite", "get_rotation", instance, MRB_ARGS_ANY(), script),
    Method::row<set_scale>("ZoltaCommonSprite", "set_scale", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_scale>("ZoltaCommonSprite", "get_scale", instance, MRB_ARGS_ANY(), script),
    Method::row<set_color>("ZoltaCommonSprite", "set_color", instance, MRB_ARGS_REQ(4), script),
    Method::row<get_color>("ZoltaCommonSprite", "get_color", instance, MRB_ARGS_ANY(), script),
    Method::row<set_data>("ZoltaCommonSprite", "set_data", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_data>("ZoltaCommonSprite", "get_data", instance, MRB_ARGS_REQ(1), script),
    Method::row<set_center_offset>("ZoltaCommonSprite", "set_center_offset", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_center_offset>("ZoltaCommonSprite", "get_center_offset", instance, MRB_ARGS_ANY(), script),
    Method::row<set_src_size>("ZoltaCommonSprite", "set_src_size", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_src_size>("ZoltaCommonSprite", "get_src_size", instance, MRB_ARGS_ANY(), script),
    Method::row<set_dest_size>("ZoltaCommonSprite", "set_dest_size", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_dest_size>("ZoltaCommonSprite", "get_dest_size", instance, MRB_ARGS_ANY(), script),
    Method::row<copy_rect>("ZoltaCommonSprite", "copy_rect", instance, MRB_ARGS_REQ(2), script),
    Method::row<sprite_event>("ZoltaCommonSprite", "event", instance,
                              MRB_ARGS_REQ(1) | MRB_ARGS_OPT(1) | MRB_ARGS_BLOCK(), script),
    Method::row<get_texture_name>("ZoltaCommonSprite", "get_texture_name", instance, MRB_ARGS_ANY(), script),
    Method::row<set_triangles>("ZoltaCommonSprite", "set_triangles", instance, MRB_ARGS_REQ(3), script),
    Method::row<set_lines>("ZoltaCommonSprite", "set_lines", instance, MRB_ARGS_REQ(2), script),
    Method::row<set_rects>("ZoltaCommonSprite", "set_rects", instance, MRB_ARGS_REQ(3), script),
    Method::row<set_render_way_type>("ZoltaCommonSprite", "set_render_way_type", instance, MRB_ARGS_REQ(1), script),
    Method::row<add_child>("ZoltaCommonSprite", "add_child", instance, MRB_ARGS_REQ(1), script),
    Method::row<remove_from_parent>("ZoltaCommonSprite", "remove_from_parent", instance, MRB_ARGS_ANY(), script),
    Method::row<set_visible>("ZoltaCommonSprite", "set_visible", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_visible>("ZoltaCommonSprite", "get_visible", instance, MRB_ARGS_ANY(), script),
    Method::row<get_parent>("ZoltaCommonSprite", "get_parent", instance, MRB_ARGS_ANY(), script),
    Method::row<get_children>("ZoltaCommonSprite", "get_children", instance, MRB_ARGS_ANY(), script),
    Method::row<set_sprite_collision>("ZoltaCommonSprite", "collision", instance, MRB_ARGS_REQ(2), script),
    Method::row<set_text>("ZoltaCommonSprite", "set_text", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_text>("ZoltaCommonSprite", "get_text", instance, MRB_ARGS_ANY(), script),
    Method::row<set_font_point_size>("ZoltaCommonSprite", "set_font_point_size", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_font_point_size>("ZoltaCommonSprite", "get_font_point_size", instance, MRB_ARGS_ANY(), script),
    Method::row<set_font_kerning>("ZoltaCommonSprite", "set_font_kerning", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_font_kerning>("ZoltaCommonSprite", "get_font_kerning", instance, MRB_ARGS_ANY(), script),
    Method::row<set_font_interline_spacing>("ZoltaCommonSprite", "set_font_interline_spacing", instance,
                                            MRB_ARGS_REQ(1), script),
    Method::row<get_font_interline_spacing>("ZoltaCommonSprite", "get_font_interline_spacing", instance, MRB_ARGS_ANY(),
                                            script),
    Method::row<get_font_line_height>("ZoltaCommonSprite", "get_font_line_height", instance, MRB_ARGS_ANY(), script),
    Method::row<get_text_draw_size>("ZoltaCommonSprite", "get_text_draw_size", instance, MRB_ARGS_ANY(), script),
    Method::row<get_text_draw_target>("ZoltaCommonSprite", "get_text_draw_target", instance, MRB_ARGS_ANY(), script),
};

// A new Hash the engine holds; under `key` in ZoltaCommonTable too when a key is given.
RObject* new_held_hash(mrb_state* mrb, RObject* common_table, const char* key) {
    const mrb_value hash = mrb_hash_new(mrb);
    // The callers store only the raw pointer, which the collector does not see; without this
    // registration a Hash that has no key in the table could be freed while still in use.
    mrb_gc_register(mrb, hash);
    if (key != nullptr)
        mrb_hash_set(mrb, mrb_obj_value(common_table), mrb_symbol_value(mrb_intern_cstr(mrb, key)), hash);
    return mrb_obj_ptr(hash);
}

}  // namespace

// Needs the mruby state, the common table and the root scene, and returns false before making
// anything when one is missing. The methods are registered last, when the tables and the context
// they rely on exist.
bool Game_basic_mruby_common_sprite::init(State& state) {
    mrb_state* mrb = state.get_mrb();
    Game_basic_root_scene* root = state.get_root_scene();
    if (mrb == nullptr || state.common_table == nullptr || root == nullptr) return false;
    // Made here, on the main thread: scripts only look it up.
    auto* pool = root->get_default_object<Game_basic_object_sprite_pool>();
    state.sprite_table = new_held_hash(mrb, state.common_table, "sprite_table");
    state.sprite_template_table = new_held_hash(mrb, state.common_table, "sprite_template_table");
    // Without the sprite class no context is made and no method registered; the two tables made
    // above stay in the common table.
    if (state.sprite_class == nullptr) return false;
    // The Hash without a key is not entered in ZoltaCommonTable; only the context receives it.
    state.sprite_context = std::make_unique<Game_basic_mruby_common_sprite_context>(
        &state.host, pool, state.sprite_class, new_held_hash(mrb, state.common_table, nullptr));
    return Method::define(mrb, methods);
}

void Game_basic_mruby_common_sprite::delete_all_sprites(State& state) {
    mrb_state* mrb = state.get_mrb();
    // Nothing to destroy before init has made the context, so an early call simply returns.
    if (mrb == nullptr || !state.sprite_context) return;
    // Destroying only marks: the map is not changed under the walk.
    for (auto& entry : state.sprite_context->pool->sprites) Behavior::destroy_sprite(mrb, &entry.second);
}

}  // namespace zlt::game_basic
