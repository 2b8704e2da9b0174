#include "game_basic/mruby_common/game_basic_mruby_common_sprite.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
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

bool receiver_destroyed(mrb_state* mrb, const mrb_value& self) {
    return mrb_test(mrb_iv_get(mrb, self, mrb_intern_lit(mrb, "@destroyed")));
}

Behavior* live(mrb_state* mrb, const mrb_value& self) { return Utility::live_receiver(mrb, self); }

Info* record(mrb_state* mrb, const mrb_value& self) {
    Behavior* behavior = live(mrb, self);
    return behavior != nullptr ? behavior->sprite_info : nullptr;
}

mrb_value floats(mrb_state* mrb, float a, float b) {
    const mrb_value values[2] = {mrb_float_value(mrb, a), mrb_float_value(mrb, b)};
    return mrb_ary_new_from_values(mrb, 2, values);
}

std::string text_of(mrb_state* mrb, mrb_sym symbol) {
    mrb_int length = 0;
    const char* text = mrb_sym_name_len(mrb, symbol, &length);
    return std::string(text, static_cast<size_t>(length));
}

// The per-sprite table of a named sprite; nil (after `message` + name +
// "sprite.", when one is given) when there is none.
mrb_value named_entry(State& state, mrb_sym name, const char* message) {
    const std::string text = text_of(state.get_mrb(), name);
    Info* info = Utility::find_by_name(state, text);
    const mrb_value entry = info != nullptr ? Utility::get_table_entry(state, info->id) : mrb_nil_value();
    if (mrb_nil_p(entry) && message != nullptr) Utility::report(state.host, message + text + "sprite.");
    return entry;
}

// The list map of :event, :motion or :animation; null for another type.
Behavior::List_map* lists_of(mrb_state* mrb, Behavior& behavior, mrb_sym type) {
    if (type == mrb_intern_lit(mrb, "event")) return &behavior.event_lists;
    if (type == mrb_intern_lit(mrb, "motion")) return &behavior.motion_lists;
    if (type == mrb_intern_lit(mrb, "animation")) return &behavior.animation_lists;
    return nullptr;
}

// A colour component: the whole number's low eight bits.
unsigned char byte_of(mrb_state* mrb, const mrb_value& value) {
    if (mrb_integer_p(value)) return static_cast<unsigned char>(mrb_integer(value) & 0xff);
    return static_cast<unsigned char>(Convert::mrb_value_to_int(mrb, value) & 0xff);
}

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
    float r[4], t[4];
    for (mrb_int k = 0; k < 4; ++k) {
        r[k] = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, rects, 4 * i + k));
        t[k] = Convert::mrb_value_to_float(mrb, mrb_ary_ref(mrb, uvs, 4 * i + k));
    }
    Vertex v = vertex_at(mrb, rects, colors, i);
    const float ul = a * (t[0] + 0.5f), vt = b * (t[1] + 0.5f), ur = ul + a * (t[2] - 1.0f),
                vb = vt + b * (t[3] - 1.0f);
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
    while (node.is_available()) {
        if (node.index == object.index && node.id == object.id) return true;
        node = node->parent;
    }
    return false;
}

// The sprite's object under a new parent, at the same script coordinates,
// which count from the new parent's reference corner.
void reparent(Info& info, const Object_reference& parent, int parent_id) {
    const math::Vector3 at = info.get_script_position();
    parent->add_child(info.object);
    info.parent_id = parent_id;
    info.parent_dirty = 1;
    info.dirty = 1;
    info.set_position(at);
}

// The sprite object behind a world object, while its sprite is not removed.
mrb_value sprite_of_object(const Object_reference& object) {
    Behavior* behavior = Behavior::of(Info::get_info(object));
    return behavior != nullptr && !mrb_nil_p(behavior->table) ? behavior->sprite : mrb_nil_value();
}

// ---- placement and appearance ----

mrb_value set_center_position(mrb_state* mrb, mrb_value self) {
    mrb_float x = 0, y = 0;
    mrb_get_args(mrb, "ff", &x, &y);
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
    mrb_get_args(mrb, "ff", &x, &y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->set_left_top(math::Vector3(static_cast<float>(x), static_cast<float>(y), 0.0f));
    return self;
}

mrb_value get_position(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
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
    mrb_get_args(mrb, "ff", &x, &y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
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
    mrb_get_args(mrb, "ff", &x, &y);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->*Field = math::Vector2(static_cast<float>(x), static_cast<float>(y));
    if (Rebuild) info->calc_destination_rect();
    return self;
}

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
    info->copy_rect(Convert::mrb_value_to_int(mrb, mrb_fixnum_value(column)),
                    Convert::mrb_value_to_int(mrb, mrb_fixnum_value(row)));
    return self;
}

mrb_value set_visible(mrb_state* mrb, mrb_value self) {
    mrb_value flag = mrb_nil_value();
    mrb_get_args(mrb, "o", &flag);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->set_visible_with_child(mrb_test(flag) ? 1 : 0);
    return self;
}

mrb_value get_visible(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? mrb_bool_value(info->visible_request != 0) : mrb_nil_value();
}

mrb_value set_render_way_type(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0;
    mrb_get_args(mrb, "n", &type);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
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
    return mrb_symbol_value(mrb_intern(mrb, info->texture_name.data(), info->texture_name.size()));
}

// ---- by name, on scenes and Object ----

// A scene-level method's state: null (the method gives nil) while the host
// stops or when its receiver's @destroyed is set.
State* scene_receiver(mrb_state* mrb, const mrb_value& self) {
    State* state = State::of(mrb);
    return state != nullptr && !receiver_destroyed(mrb, self) ? state : nullptr;
}

// The record named `name`; null after the message scene-level placement reports.
Info* find_placed(State& state, mrb_sym name) {
    const std::string text = text_of(state.get_mrb(), name);
    Info* info = Utility::find_by_name(state, text);
    if (info == nullptr) Utility::report(state.host, "get_sprite_position, cannot find " + text + "sprite.");
    return info;
}

mrb_value scene_set_center_position(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_float x = 0, y = 0;
    mrb_get_args(mrb, "nff", &name, &x, &y);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    Info* info = find_placed(*state, name);
    if (info != nullptr && info->object.is_available())
        info->set_position(math::Vector3(static_cast<float>(x), static_cast<float>(y), info->position.z));
    return self;
}

mrb_value scene_get_center_position(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    Info* info = find_placed(*state, name);
    if (info == nullptr || !info->object.is_available()) return mrb_nil_value();
    const math::Vector3 p = info->get_script_position();
    mrb_value hash = mrb_hash_new(mrb);
    mrb_hash_set(mrb, hash, mrb_symbol_value(mrb_intern_lit(mrb, "x")), mrb_float_value(mrb, p.x));
    mrb_hash_set(mrb, hash, mrb_symbol_value(mrb_intern_lit(mrb, "y")), mrb_float_value(mrb, p.y));
    return hash;
}

mrb_value set_sprite_data(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, key = 0;
    mrb_value value = mrb_nil_value();
    mrb_get_args(mrb, "nno", &name, &key, &value);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    const mrb_value variables =
        Utility::fetch_hash(mrb, named_entry(*state, name, "set_sprite_data, cannot find "), "variable");
    if (mrb_nil_p(variables)) return mrb_nil_value();
    Utility::store(mrb, variables, mrb_symbol_value(key), value);
    return self;
}

mrb_value get_sprite_data(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, key = 0;
    mrb_get_args(mrb, "nn", &name, &key);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    const mrb_value variables =
        Utility::fetch_hash(mrb, named_entry(*state, name, "get_sprite_data, cannot find "), "variable");
    return Utility::fetch(mrb, variables, text_of(mrb, key).c_str());
}

// lists[name], made an empty Array when it is none.
mrb_value command_array(mrb_state* mrb, const mrb_value& lists, mrb_sym name) {
    const mrb_value array = mrb_hash_fetch(mrb, lists, mrb_symbol_value(name), mrb_nil_value());
    if (mrb_array_p(array)) return array;
    const mrb_value made = mrb_ary_new(mrb);
    Utility::store(mrb, lists, mrb_symbol_value(name), made);
    return made;
}

// The :commands entry of `type` of the live sprite `name`, and its
// behaviour; nil after the failure is reported.
mrb_value command_lists(State& state, mrb_sym name, mrb_sym type, Behavior*& behavior) {
    mrb_state* mrb = state.get_mrb();
    Info* info = Utility::find_by_name(state, text_of(mrb, name));
    behavior = Behavior::of(info);
    const bool found = behavior != nullptr && behavior->is_live();
    const mrb_value entry = found ? Utility::get_table_entry(state, info->id) : mrb_nil_value();
    const mrb_value lists =
        Utility::fetch_hash(mrb, Utility::fetch_hash(mrb, entry, "commands"), text_of(mrb, type).c_str());
    if (mrb_nil_p(lists))
        Utility::report(state.host, mrb_nil_p(entry)
                                             ? "add_command, cannot find " + text_of(mrb, name) + "sprite."
                                             : "unknown command list type. \"" + text_of(mrb, type) + "\"");
    return lists;
}

mrb_value add_command(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, type = 0, list_name = 0;
    mrb_value command = mrb_nil_value();
    mrb_get_args(mrb, "nnnH", &name, &type, &list_name, &command);
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    Behavior* behavior = nullptr;
    const mrb_value lists = command_lists(*state, name, type, behavior);
    if (mrb_nil_p(lists)) return mrb_nil_value();
    const mrb_value array = command_array(mrb, lists, list_name);
    mrb_ary_push(mrb, array, command);
    if (Behavior::List_map* map = lists_of(mrb, *behavior, type)) behavior->build_list(*map, list_name, array);
    return self;
}

mrb_value get_sprite(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "n&", &name, &block);
    State* state = scene_receiver(mrb, self);
    if (state == nullptr) return mrb_nil_value();
    const mrb_value sprite = Utility::fetch(mrb, named_entry(*state, name, nullptr), "sprite");
    if (!mrb_nil_p(sprite) && !mrb_nil_p(block)) mrb_funcall_argv(mrb, block, mrb_intern_lit(mrb, "call"), 1, &sprite);
    return sprite;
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
    if (!mrb_obj_is_kind_of(mrb, child, mrb_class_get(mrb, "ZoltaCommonSprite")))
        mrb_raisef(mrb, E_TYPE_ERROR, "add_child takes a ZoltaCommonSprite, not %C", mrb_obj_class(mrb, child));
    Info* info = record(mrb, self);
    Info* child_info = info != nullptr ? record(mrb, child) : nullptr;
    if (child_info == nullptr || !info->object.is_available() || !child_info->object.is_available())
        return mrb_nil_value();
    if (is_below(child_info->object, info->object)) {
        system::Logger::log(system::Log_type::Warn, "add_child: sprite " + std::to_string(child_info->id) +
                                                        " is sprite " + std::to_string(info->id) +
                                                        " or above it; the tree stays as it is.");
        return mrb_nil_value();
    }
    reparent(*child_info, info->object, info->id);
    return self;
}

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
    return sprite_of_object(info->object->parent);
}

mrb_value get_children(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr || !info->object.is_available()) return mrb_nil_value();
    mrb_value children = mrb_ary_new(mrb);
    const Object_reference first = info->object->first_child;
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
    const mrb_int n = std::min({RARRAY_LEN(points) / 2, RARRAY_LEN(colors) / 4, RARRAY_LEN(uvs) / 2});
    std::vector<Vertex> vertices;
    for (mrb_int i = 0; i < n; ++i) {
        Vertex v = vertex_at(mrb, points, colors, i);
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
    const mrb_int n = std::min({RARRAY_LEN(rects) / 4, RARRAY_LEN(colors) / 4, RARRAY_LEN(uvs) / 4});
    float a = 1.0f, b = 1.0f;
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
    const mrb_value entry = Utility::get_table_entry(state, info.id);
    if (mrb_nil_p(entry))
        Utility::report(state.host, "sprite set_data, cannot find " + std::to_string(info.id) + "sprite.");
    return Utility::fetch_hash(state.get_mrb(), entry, "variable");
}

// The method's state and its receiver's live record; null while the host stops.
Info* record_in(mrb_state* mrb, const mrb_value& self, State*& state) {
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
    return Utility::fetch(mrb, own_variables(*state, *info), text_of(mrb, key).c_str());
}

mrb_value sprite_event(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_value handler = mrb_nil_value(), block = mrb_nil_value();
    mrb_get_args(mrb, "n|o&", &name, &handler, &block);
    Behavior* behavior = live(mrb, self);
    const mrb_value events = behavior != nullptr ? Utility::fetch_hash(mrb, behavior->table, "event") : mrb_nil_value();
    if (mrb_nil_p(events)) return mrb_nil_value();
    Utility::store(mrb, events, mrb_symbol_value(name), mrb_nil_p(block) ? handler : block);
    return self;
}

mrb_value set_commands(mrb_state* mrb, mrb_value self) {
    mrb_sym type = 0, name = 0;
    mrb_value commands = mrb_nil_value();
    mrb_get_args(mrb, "nnA", &type, &name, &commands);
    Behavior* behavior = live(mrb, self);
    if (behavior == nullptr) return mrb_nil_value();
    if (Behavior::List_map* lists = lists_of(mrb, *behavior, type)) behavior->build_list(*lists, name, commands);
    return self;
}

// The running steps of motion (types 1 to 4) or of animation (5 and 6).
void drop_steps(Behavior& behavior, bool motion) {
    for (auto it = behavior.steps.begin(); it != behavior.steps.end();) {
        const bool of_motion = it->first <= Step_type::motion_wait;
        it = of_motion == motion ? behavior.steps.erase(it) : std::next(it);
    }
}

// Whether `lists` has the list `name`, built from the per-sprite table's
// :commands when it had none.
bool find_or_build(mrb_state* mrb, Behavior& behavior, Behavior::List_map& lists, const char* kind, mrb_sym name) {
    if (lists.count(name) != 0) return true;
    const mrb_value arrays = Utility::fetch_hash(mrb, Utility::fetch_hash(mrb, behavior.table, "commands"), kind);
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
    if (!motion && type != mrb_intern_lit(mrb, "animation")) return self;
    Behavior::List_map& lists = motion ? behavior->motion_lists : behavior->animation_lists;
    if (!find_or_build(mrb, *behavior, lists, motion ? "motion" : "animation", name)) return mrb_nil_value();
    drop_steps(*behavior, motion);
    // start_command_list stops the current list of the kind.
    behavior->start_command_list(lists, name);
    return self;
}

// The sizes and offsets under their script names.
constexpr mrb_func_t set_center_offset = set_vector<&Info::center_offset, true>;
constexpr mrb_func_t get_center_offset = get_vector<&Info::center_offset>;
constexpr mrb_func_t set_src_size = set_vector<&Info::source_size, false>;
constexpr mrb_func_t get_src_size = get_vector<&Info::source_size>;
constexpr mrb_func_t set_dest_size = set_vector<&Info::destination_size, true>;
constexpr mrb_func_t get_dest_size = get_vector<&Info::destination_size>;

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<scene_set_center_position>("ZoltaCommonScene", "set_center_position", instance, MRB_ARGS_REQ(3),
                                           script),
    Method::row<scene_set_center_position>("Object", "set_center_position", instance, MRB_ARGS_REQ(3), script),
    Method::row<scene_get_center_position>("ZoltaCommonScene", "get_center_position", instance, MRB_ARGS_REQ(1),
                                           script),
    Method::row<scene_get_center_position>("Object", "get_center_position", instance, MRB_ARGS_REQ(1), script),
    Method::row<set_sprite_data>("ZoltaCommonScene", "set_sprite_data", instance, MRB_ARGS_REQ(3), script),
    Method::row<set_sprite_data>("Object", "set_sprite_data", instance, MRB_ARGS_REQ(3), script),
    Method::row<get_sprite_data>("ZoltaCommonScene", "get_sprite_data", instance, MRB_ARGS_REQ(2), script),
    Method::row<get_sprite_data>("Object", "get_sprite_data", instance, MRB_ARGS_REQ(2), script),
    Method::row<add_command>("ZoltaCommonScene", "add_command", instance, MRB_ARGS_REQ(4), script),
    Method::row<add_command>("Object", "add_command", instance, MRB_ARGS_REQ(4), script),
    Method::row<get_sprite>("ZoltaCommonScene", "get_sprite", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<get_sprite>("Object", "get_sprite", instance, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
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
};

}  // namespace

bool Game_basic_mruby_common_sprite::init(Game_basic_mruby_common_state& state) {
    return Method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
