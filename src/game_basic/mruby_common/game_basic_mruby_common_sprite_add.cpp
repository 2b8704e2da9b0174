/*
 * Builds one script sprite from an argument Hash and, if the Hash names one, a template. Both
 * Hashes are first converted into plain settings, because the conversions can run script code and
 * raise. Then come the script objects, the memory charge, the pool record, the behaviour and the
 * world object. Texture defaults, template settings and argument settings are applied in that
 * order, so a later source overrides an earlier one. The record, the behaviour and the script
 * sprite refer to each other, and the context's roots table keeps the script side alive under the
 * sprite's id. Last, the record is queued for creation and the on_add handler runs.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_add.h"

#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <string>

#include "game_basic/mruby/game_basic_mruby_memory_error.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_collision.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "renderer/texture_base.h"
#include "world/world_object_generator.h"

namespace zlt::game_basic {

namespace {

using Host = Game_basic_object_mruby;
using Info = Game_basic_object_sprite_info;
using Behavior = Game_basic_object_mruby_sprite_behavior;
using Context = Game_basic_mruby_common_sprite_context;
using State = Game_basic_mruby_common_state;
using Shape = Game_basic_mruby_common_sprite_collision;
using Utility = Game_basic_mruby_common_sprite_utility;
using List = Game_basic_mruby_sprite_command_list;
using Texture_pointer = boost::shared_ptr<renderer::Texture_base>;

const char* const what = "sprite add";

// A pair [a, b]: given unless absent or both nil; a nil element takes the default.
struct Pair {
    // The nil flags remember which half was nil after x and y have received their defaults. Only
    // left_top_position looks at them later, since it treats a nil half differently from 0.
    bool given = false;
    bool x_nil = false;
    bool y_nil = false;
    float x = 0.0f;
    float y = 0.0f;
};

// Tells an absent key from one that sets the type's own zero: z_order 0 in the arguments must
// override a template's 5, while a missing z_order must leave the 5 alone.
template <class T>
struct Optional {
    bool given = false;
    T value{};
    void set(const T& v) {
        given = true;
        value = v;
    }
};

// What one source (a template or the argument Hash) asks for, converted.
struct Settings {
    // The pairs are kept as read. What they mean depends on the state of the record when they are
    // applied, such as its centre offset at that moment.
    Pair src_size, dest_size, center_offset, position, center_position, left_top_position, scale;
    Optional<float> rotation;
    Optional<graphics::Color<unsigned char>> color;
    Optional<int> z_order, layer_order, render_way_type, align;
    Optional<std::pair<int, int>> copy_rect;
    Optional<Shape> collision;
    Optional<std::string> text;
    // A plain flag, not an Optional: true in either source removes the image, and false in the
    // arguments does not undo a template's true.
    bool no_image = false;
    // Template only; Hashes or nil.
    mrb_value events = mrb_nil_value();
    mrb_value motions = mrb_nil_value();
    mrb_value animations = mrb_nil_value();
};

// The names of the argument Hash: its :texture, :name and the flags.
struct Names {
    // Stays empty for a text texture, even when the Hash has a :texture; an empty name means no
    // texture is looked up.
    std::string texture_name;
    // The script's view of the name, a Symbol or nil, stored as @name and as the table's :name.
    // The string further down is the engine's view, entered in the pool's name index.
    mrb_value key = mrb_nil_value();
    std::string name;
    bool no_name = false;
    bool text_texture = false;
};

// The script values of a new sprite.
struct Values {
    // Held only by the GC arena until the holder is stored in the roots table. The holder refers
    // to the other four, so that single store keeps them all reachable.
    mrb_value table = mrb_nil_value();
    mrb_value sprite = mrb_nil_value();
    mrb_value step_event = mrb_nil_value();
    mrb_value collision_event = mrb_nil_value();
    mrb_value holder = mrb_nil_value();
};

// hash[key], kept in the arena: a script's to_f may drop it from the Hash.
mrb_value kept(mrb_state* mrb, const mrb_value& hash, const char* key) {
    const mrb_value value = Utility::fetch(mrb, hash, key);
    if (!mrb_immediate_p(value)) mrb_gc_protect(mrb, value);
    return value;
}

// A Symbol, or a String's Symbol; nil for nil; another kind is left out.
mrb_value read_symbol(mrb_state* mrb, const mrb_value& hash, const char* key, bool strings) {
    const mrb_value value = Utility::fetch(mrb, hash, key);
    if (mrb_nil_p(value) || mrb_symbol_p(value)) return value;
    if (strings && mrb_string_p(value)) return mrb_symbol_value(mrb_intern_str(mrb, value));
    Utility::warn_kind(what, key, strings ? "a Symbol or String" : "a Symbol");
    return mrb_nil_value();
}

// The Hash comes back held in the arena, so it outlives script conversions that run between
// reading it and using it.
mrb_value read_hash(mrb_state* mrb, const mrb_value& hash, const char* key) {
    const mrb_value value = kept(mrb, hash, key);
    if (mrb_nil_p(value) || mrb_hash_p(value)) return value;
    Utility::warn_kind(what, key, "a Hash");
    return mrb_nil_value();
}

// One nil half takes nil_value, while two leave the pair out. With the default, [nil, 5] gives (0,
// 5); for scale, which passes 1, [2, nil] gives (2, 1).
Pair read_pair(Host* host, const mrb_value& hash, const char* key, float nil_value = 0.0f) {
    Pair pair;
    mrb_state* mrb = host->get_mrb();
    const mrb_value value = kept(mrb, hash, key);
    if (mrb_nil_p(value)) return pair;
    if (!mrb_array_p(value)) {
        Utility::warn_kind(what, key, "an Array");
        return pair;
    }
    // Reading past the end of an Array yields nil, so [5] behaves like [5, nil] and an empty Array
    // counts as not given.
    const mrb_value x = mrb_ary_ref(mrb, value, 0), y = mrb_ary_ref(mrb, value, 1);
    pair.x_nil = mrb_nil_p(x);
    pair.y_nil = mrb_nil_p(y);
    pair.given = !(pair.x_nil && pair.y_nil);
    pair.x = pair.x_nil ? nil_value : List::to_float(host, x);
    // The second element is fetched again because converting the first may run a script's to_f,
    // which can change the Array and leave the earlier value unreferenced.
    pair.y = pair.y_nil ? nil_value : List::to_float(host, mrb_ary_ref(mrb, value, 1));
    return pair;
}

void read_number(Host* host, const mrb_value& hash, const char* key, Optional<float>& out) {
    const mrb_value value = kept(host->get_mrb(), hash, key);
    if (!mrb_nil_p(value)) out.set(List::to_float(host, value));
}

void read_integer(Host* host, const mrb_value& hash, const char* key, Optional<int>& out) {
    const mrb_value value = kept(host->get_mrb(), hash, key);
    if (!mrb_nil_p(value)) out.set(List::to_int(host, value));
}

// A wrong kind is warned about and leaves the colour out, so the value of the earlier layer stays.
void read_color(Host* host, const mrb_value& hash, Optional<graphics::Color<unsigned char>>& out) {
    mrb_state* mrb = host->get_mrb();
    const mrb_value value = kept(mrb, hash, "color");
    if (mrb_nil_p(value)) return;
    if (!mrb_array_p(value)) return Utility::warn_kind(what, "color", "an Array");
    uint32_t word = 0;
    // Its elements' to_i are script code.
    Game_basic_mruby_protect::for_caller(
        mrb, [mrb, value, &word] { word = Game_basic_mruby_utility::mrb_value_to_color(mrb, value); });
    // The lowest byte is the first component and the highest the fourth: 0x80FF4020 becomes (0x20,
    // 0x40, 0xFF, 0x80).
    out.set(graphics::Color<unsigned char>(word & 0xff, (word >> 8) & 0xff, (word >> 16) & 0xff, word >> 24));
}

// One of `names` by Symbol, as its index; another Symbol is left as it was.
void read_choice(mrb_state* mrb, const mrb_value& hash, const char* key, const char* const* names, int count,
                 Optional<int>& out) {
    // Strings are refused here with a warning, unlike for the texture, name and template keys,
    // which accept both kinds.
    const mrb_value value = read_symbol(mrb, hash, key, false);
    if (!mrb_symbol_p(value)) return;
    for (int i = 0; i < count; ++i)
        if (mrb_symbol(value) == mrb_intern_cstr(mrb, names[i])) return out.set(i);
}

// Both halves are needed: a nil column or row drops the whole setting, where read_pair would fill
// in a default.
void read_copy_rect(Host* host, const mrb_value& hash, Optional<std::pair<int, int>>& out) {
    mrb_state* mrb = host->get_mrb();
    const mrb_value value = kept(mrb, hash, "copy_rect");
    if (mrb_nil_p(value)) return;
    if (!mrb_array_p(value)) return Utility::warn_kind(what, "copy_rect", "an Array");
    const mrb_value column = mrb_ary_ref(mrb, value, 0), row = mrb_ary_ref(mrb, value, 1);
    if (mrb_nil_p(column) || mrb_nil_p(row)) return;
    // The column is converted before the row is fetched afresh, for the same reason as in
    // read_pair: to_int may run script code that alters the Array.
    const int c = List::to_int(host, column);
    out.set(std::make_pair(c, List::to_int(host, mrb_ary_ref(mrb, value, 1))));
}

// The setting counts as given as soon as :collision is a Hash. Without a usable :table the shape
// reader receives nil for it.
void read_collision(Host* host, const mrb_value& hash, Optional<Shape>& out) {
    mrb_state* mrb = host->get_mrb();
    const mrb_value entry = read_hash(mrb, hash, "collision");
    if (mrb_nil_p(entry)) return;
    const mrb_value table = read_hash(mrb, entry, "table");
    out.set(Shape::read(host, Utility::fetch(mrb, entry, "type"), table));
}

// An empty String counts as given and sets an empty text; only nil or a wrong kind leaves the text
// as it was.
void read_text(mrb_state* mrb, const mrb_value& hash, Optional<std::string>& out) {
    const mrb_value value = Utility::fetch(mrb, hash, "text");
    if (mrb_nil_p(value)) return;
    if (!mrb_string_p(value)) return Utility::warn_kind(what, "text", "a String");
    out.set(Game_basic_mruby_common_support::cut_at_nul(value));
}

// The index is stored directly as the record's render_way_type, so the order is part of the
// meaning. make_record relies on the same numbers: 0 (opaque) for text textures and 1
// (translucent) for the rest.
const char* const render_way_names[] = {"opaque", "translucent", "add", "sub"};
// Stored as index plus one, so "center" becomes 1 and "fullscreen" 4. Reordering the names changes
// the mode numbers.
const char* const align_names[] = {"center", "left", "right", "fullscreen"};

// The keys of a template, or those of the argument Hash.
Settings read_settings(Host* host, const mrb_value& hash, bool from_template) {
    Settings s;
    mrb_state* mrb = host->get_mrb();
    // The sources do not accept the same keys. Sizes, copy_rect, left_top_position, lists and
    // collision are ignored in the arguments, and text is ignored in a template.
    if (from_template) {
        s.src_size = read_pair(host, hash, "src_size");
        s.dest_size = read_pair(host, hash, "dest_size");
        s.left_top_position = read_pair(host, hash, "left_top_position");
        read_copy_rect(host, hash, s.copy_rect);
        s.events = read_hash(mrb, hash, "events");
        s.motions = read_hash(mrb, hash, "motions");
        s.animations = read_hash(mrb, hash, "animations");
        read_collision(host, hash, s.collision);
    } else {
        read_text(mrb, hash, s.text);
    }
    s.center_offset = read_pair(host, hash, "center_offset");
    s.position = read_pair(host, hash, "position");
    s.center_position = read_pair(host, hash, "center_position");
    read_number(host, hash, "rotation", s.rotation);
    s.scale = read_pair(host, hash, "scale", 1.0f);
    read_color(host, hash, s.color);
    read_integer(host, hash, "z_order", s.z_order);
    read_integer(host, hash, "layer_order", s.layer_order);
    read_choice(mrb, hash, "render_way_type", render_way_names, 4, s.render_way_type);
    read_choice(mrb, hash, "align", align_names, 4, s.align);
    // Align modes count from 1; 0 is none.
    if (s.align.given) ++s.align.value;
    s.no_image = mrb_test(Utility::fetch(mrb, hash, "no_image"));
    return s;
}

// With texture :hero alone, key is :hero and both strings are "hero". Adding name "boss" makes key
// :boss and name "boss", while the texture stays "hero".
Names read_names(mrb_state* mrb, const mrb_value& params) {
    Names names;
    const mrb_value texture = read_symbol(mrb, params, "texture", true);
    const mrb_value name = read_symbol(mrb, params, "name", true);
    names.no_name = mrb_test(Utility::fetch(mrb, params, "no_name"));
    names.text_texture = mrb_test(Utility::fetch(mrb, params, "text_texture"));
    if (!names.text_texture && mrb_test(texture)) names.texture_name = Utility::name_of(mrb, texture);
    // The key falls back to the raw :texture value, the string to the texture name already
    // filtered above. For a text texture with :texture but no :name the key is therefore that
    // Symbol and the string is empty.
    names.key = mrb_test(name) ? name : texture;
    names.name = mrb_test(name) ? Utility::name_of(mrb, name) : names.texture_name;
    return names;
}

// The template Hash; nil when none is asked for. `missing` when one is
// asked for and the table has no Hash under its name.
mrb_value find_template(const State& state, const mrb_value& params, bool& missing) {
    mrb_state* mrb = state.get_mrb();
    missing = false;
    const mrb_value key = read_symbol(mrb, params, "template", true);
    if (mrb_nil_p(key)) return key;
    const mrb_value table = Utility::get_common(state, "sprite_template_table");
    const mrb_value entry = mrb_hash_p(table) ? mrb_hash_fetch(mrb, table, key, mrb_nil_value()) : mrb_nil_value();
    // Also true when the template table itself is not a Hash, so asking for a template never falls
    // through to building a sprite without one.
    missing = !mrb_hash_p(entry);
    if (missing) return mrb_nil_value();
    // The settings are read through script conversions, which could remove the entry from the
    // template table while it is still in use.
    mrb_gc_protect(mrb, entry);
    return entry;
}

// The first id from the pool's counter without a record, wrapping to 1
// past the largest int. The counter stays on it: the next one moves on.
int choose_id(Game_basic_object_sprite_pool& pool) {
    // Ids start at 1, so a counter below that is lifted first. With the counter at 5 and records
    // under 5 and 6, the result is 7. A destroyed sprite's id stays taken for as long as its
    // record is in the pool.
    int id = pool.next_id < 1 ? 1 : pool.next_id;
    while (pool.sprites.count(id) != 0) id = id == INT_MAX ? 1 : id + 1;
    pool.next_id = id;
    return id;
}

mrb_value new_hash_with(mrb_state* mrb, std::initializer_list<std::pair<const char*, mrb_value>> entries) {
    mrb_value hash = mrb_hash_new(mrb);
    for (const auto& entry : entries)
        mrb_hash_set(mrb, hash, mrb_symbol_value(mrb_intern_cstr(mrb, entry.first)), entry.second);
    return hash;
}

mrb_value hash_or_new(mrb_state* mrb, const mrb_value& hash) { return mrb_hash_p(hash) ? hash : mrb_hash_new(mrb); }

void set_iv(mrb_state* mrb, const mrb_value& object, const char* name, const mrb_value& value) {
    mrb_iv_set(mrb, object, mrb_intern_cstr(mrb, name), value);
}

// The per-sprite table, the sprite object and its event objects. May raise
// (a script's initialize): nothing of the engine is made yet.
Values make_values(mrb_state* mrb, RClass* sprite_class, const mrb_value& scene, int id, const Names& names,
                   const Settings& tpl) {
    Values v;
    // A template's motion and animation Hashes go in as they are, so sprites of one template share
    // them, and a change made through one sprite's table shows in the others.
    const mrb_value commands = new_hash_with(mrb, {{"event", mrb_hash_new(mrb)},
                                                   {"motion", hash_or_new(mrb, tpl.motions)},
                                                   {"animation", hash_or_new(mrb, tpl.animations)}});
    // The events are a shallow copy: adding or replacing a handler on this sprite leaves the
    // template alone, but the handler objects themselves are shared.
    const mrb_value events = mrb_hash_p(tpl.events) ? mrb_hash_dup(mrb, tpl.events) : mrb_hash_new(mrb);
    v.table = new_hash_with(mrb, {{"id", mrb_fixnum_value(id)},
                                  {"name", names.key},
                                  {"variable", mrb_hash_new(mrb)},
                                  {"commands", commands},
                                  {"event", events}});
    // Runs the script's initialize without arguments. The instance variables are set afterwards,
    // so initialize cannot read them, and values it gives to @id, @name, @table or @scene are
    // overwritten.
    v.sprite = mrb_obj_new(mrb, sprite_class, 0, nullptr);
    Utility::store(mrb, v.table, mrb_symbol_value(mrb_intern_lit(mrb, "sprite")), v.sprite);
    set_iv(mrb, v.sprite, "@id", mrb_fixnum_value(id));
    set_iv(mrb, v.sprite, "@name", names.key);
    set_iv(mrb, v.sprite, "@table", v.table);
    set_iv(mrb, v.sprite, "@scene", scene);
    v.step_event = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonEventStep"), 1, &v.sprite);
    const mrb_value pair[2] = {v.sprite, v.sprite};
    v.collision_event = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonEventCollision"), 2, pair);
    Utility::store(mrb, v.table, mrb_symbol_value(mrb_intern_lit(mrb, "event_instance_table")),
                   new_hash_with(mrb, {{"on_step", v.step_event}, {"on_collision", v.collision_event}}));
    // One object that reaches all the others. The behaviour keeps these values in C++ fields,
    // which mruby's collector does not scan, so they depend on this Hash being rooted.
    v.holder = new_hash_with(mrb, {{"table", v.table},
                                   {"sprite", v.sprite},
                                   {"step_event", v.step_event},
                                   {"collision_event", v.collision_event}});
    return v;
}

// Raw pointers to this record go to @sprite_info, the behaviour, the world wrapper and the create
// queue. It must therefore keep its address while other sprites are added, for as long as those
// pointers are used.
Info& make_record(Game_basic_object_sprite_pool& pool, int id, const Names& names) {
    Info& info = pool.sprites[id];
    info.id = id;
    info.texture_name = names.texture_name;
    info.texture_dirty = 1;
    info.source_rect_dirty = 1;
    // A second sprite of the same name takes over the index entry, and the first can then be found
    // only by its id. With no_name the index is untouched, though the script's @name still holds
    // the key.
    if (!names.no_name) {
        info.name = names.name;
        pool.names[names.name] = id;
    }
    info.text_texture = names.text_texture ? 1 : 0;
    info.text_texture_dirty = 1;
    info.render_way_type = names.text_texture ? 0 : 1;
    info.render_way_type_dirty = 1;
    info.dirty = 1;
    return info;
}

// The record owns the behaviour through a shared pointer, and the behaviour points back to the
// record with a raw one, so the two do not keep each other alive in a cycle.
boost::shared_ptr<Behavior> make_behavior(Context& context, Info& info, const Values& v) {
    boost::shared_ptr<Behavior> behavior = boost::make_shared<Behavior>();
    behavior->host = context.host;
    behavior->name = info.name;
    behavior->table = v.table;
    behavior->sprite_info = &info;
    behavior->sprite = v.sprite;
    behavior->step_event = v.step_event;
    behavior->collision_event = v.collision_event;
    behavior->holder = v.holder;
    behavior->context = &context;
    info.behavior = behavior;
    return behavior;
}

// The object in the script world, centred on the texture's image size.
bool make_object(Game_basic_root_scene* root, Info& info, const boost::shared_ptr<Behavior>& behavior,
                 const Texture_pointer& texture) {
    world::World_scene* world = root->get_second_world();
    // Without a texture the sprite is a unit square around the origin. A 64 by 32 texture gives
    // (-32, -16, 64, 32).
    graphics::Rect<float> rect(-0.5f, -0.5f, 1.0f, 1.0f);
    if (texture) {
        const float w = static_cast<float>(texture->get_original_width());
        const float h = static_cast<float>(texture->get_original_height());
        rect = graphics::Rect<float>(-w / 2.0f, -h / 2.0f, w, h);
    }
    const graphics::Color<unsigned char> white(255, 255, 255, 255);
    boost::shared_ptr<Game_basic_object_sprite_behavior> wrapper =
        boost::make_shared<Game_basic_object_sprite_behavior>();
    world::World_scene::Reference object = Game_basic_object_sprite_behavior::create_collision(
        world, nullptr, root->get_second_object_generator(), texture, rect, white,
        graphics::Rect<float>(0.0f, 0.0f, 1.0f, 1.0f), 0, graphics::Rect<int>(), "", white, 0u, wrapper);
    // Tested before the object is attached to the scene root or stored in the record, so on
    // failure neither refers to it.
    if (!object.is_available() || !object->value.transform_2d_reference.is_available()) return false;
    wrapper->name = info.name;
    wrapper->root = root;
    wrapper->inner = behavior;
    wrapper->info = &info;
    object->value.transform_2d_reference->value.set_layer_order_with_children(0);
    world->default_space->root->add_child(object);
    // Needed before any settings are applied: setting a layer order and removing the image both go
    // through this reference.
    info.object = object;
    return true;
}

void defaults_from_texture(Info& info, const Texture_pointer& texture) {
    const float w = texture ? static_cast<float>(texture->get_original_width()) : 1.0f;
    const float h = texture ? static_cast<float>(texture->get_original_height()) : 1.0f;
    // Inset by half a pixel on each side: a 64 by 32 texture gives (0.5, 0.5, 63, 31). Without a
    // texture the source rectangle has no extent, although the sprite size is 1 by 1.
    info.set_source_rect(graphics::Rect<float>(0.5f, 0.5f, texture ? w - 1.0f : 0.0f, texture ? h - 1.0f : 0.0f));
    info.center_offset = math::Vector2(w / 2.0f, h / 2.0f);
    info.calc_destination_rect();
    info.destination_size = math::Vector2(w, h);
    info.calc_destination_rect();
    info.color = graphics::Color<unsigned char>(255, 255, 255, 255);
    info.color_dirty = 1;
    info.dirty = 1;
}

// The keys are not exclusive, and the last given one decides. In a template center_position comes
// after position; in the arguments position comes after center_position. A template's
// left_top_position comes after both.
void apply_positions(Info& info, const Settings& s, bool from_template) {
    if (from_template && s.position.given) info.set_left_top(math::Vector3(s.position.x, s.position.y, 0.0f));
    if (s.center_position.given) info.set_position(math::Vector3(s.center_position.x, s.center_position.y, 0.0f));
    if (!from_template && s.position.given) info.set_left_top(math::Vector3(s.position.x, s.position.y, 0.0f));
    const Pair& l = s.left_top_position;
    // With centre offset (32, 16), [10, 20] places the centre at (42, 36). A nil half gives 0
    // without the offset, so [nil, 20] gives (0, 36).
    if (l.given)
        info.set_position(math::Vector3(l.x_nil ? 0.0f : l.x + info.center_offset.x,
                                        l.y_nil ? 0.0f : l.y + info.center_offset.y, 0.0f));
}

// Does nothing once the image is gone, so a template and arguments that both ask for no_image are
// fine. The reference is copied first because the object's own is cleared before the release.
void release_image(Info& info) {
    if (!info.object.is_available() || !info.object->value.sprite_reference.is_available()) return;
    world::World_scene::World_object::Sprite_reference sprite = info.object->value.sprite_reference;
    info.object->value.set_sprite_reference(world::World_scene::World_object::Sprite_reference());
    sprite.release();
}

// In the order of the keys: later keys build on earlier ones.
void apply(Info& info, const Settings& s, bool from_template) {
    // Only given keys touch the record, which is what lets this run once per source and leave the
    // earlier layer's values in place.
    if (s.src_size.given) info.source_size = math::Vector2(s.src_size.x, s.src_size.y);
    if (s.dest_size.given) {
        info.destination_size = math::Vector2(s.dest_size.x, s.dest_size.y);
        info.calc_destination_rect();
    }
    // Must come before the positions, which use the centre offset to turn a left top corner into a
    // centre.
    if (s.center_offset.given) {
        info.center_offset = math::Vector2(s.center_offset.x, s.center_offset.y);
        info.calc_destination_rect();
    }
    apply_positions(info, s, from_template);
    if (s.rotation.given) info.set_rotation(s.rotation.value);
    if (s.scale.given) info.set_scale(math::Vector3(s.scale.x, s.scale.y, 1.0f));
    if (s.color.given) {
        info.color = s.color.value;
        info.color_dirty = info.dirty = 1;
    }
    if (s.z_order.given) info.set_z_order(s.z_order.value);
    if (s.layer_order.given) {
        info.layer_order = s.layer_order.value;
        // Uses the world object without a check, so this function may run only after make_object
        // has succeeded.
        info.object->value.transform_2d_reference->value.set_layer_order_with_children(info.layer_order);
        info.layer_order_dirty = info.dirty = 1;
    }
    if (s.copy_rect.given) info.copy_rect(s.copy_rect.value.first, s.copy_rect.value.second);
    if (s.collision.given) s.collision.value.apply(info);
    if (s.text.given) {
        info.text = s.text.value;
        info.text_dirty = info.dirty = 1;
    }
    if (s.render_way_type.given) {
        info.render_way_type = s.render_way_type.value;
        info.render_way_type_dirty = info.dirty = 1;
    }
    if (s.align.given) {
        info.align = s.align.value;
        info.align_dirty = info.dirty = 1;
        info.calc_algin();
    }
    if (s.no_image) release_image(info);
}

// Goes through the script methods by name, so overrides in the sprite's class take effect. Those
// methods look the sprite up by its id and behaviour, so the record, the behaviour and the
// sprite's key must be in place.
void start_default_lists(Host* host, const mrb_value& sprite) {
    mrb_state* mrb = host->get_mrb();
    const mrb_value name = mrb_symbol_value(mrb_intern_lit(mrb, "default"));
    Game_basic_mruby_protect::funcall(*host, sprite, "change_animation", 1, &name);
    Game_basic_mruby_protect::funcall(*host, sprite, "change_motion", 1, &name);
}

// Called directly, not as a fiber: the handler sees a complete sprite not yet drawn.
void fire_on_add(Host* host, const Values& v) {
    mrb_state* mrb = host->get_mrb();
    // Read from the sprite's own event table, which was filled from the template's events; a
    // sprite without an on_add entry skips the call.
    const mrb_value handler = Utility::fetch(mrb, Utility::fetch_hash(mrb, v.table, "event"), "on_add");
    if (!mrb_test(handler)) return;
    const mrb_value sprite = v.sprite;
    Game_basic_mruby_protect::call(*host, "on_add", [mrb, handler, sprite] {
        mrb_value event = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonEventAdd"), 1, &sprite);
        mrb_funcall_argv(mrb, handler, mrb_intern_lit(mrb, "call"), 1, &event);
    });
}

}  // namespace

mrb_value Game_basic_mruby_common_sprite_add::add(State& state, const mrb_value& scene, const mrb_value& params) {
    mrb_state* mrb = state.get_mrb();
    // An on_add handler that adds again recurses through the engine's frames:
    // the script gets SystemStackError here, before any engine work.
    mrb_native_stack_check(mrb);
    // Without a sprite context, a world with a usable root and an object generator, or with params
    // that are not a Hash, the script gets nil and nothing has been made.
    Context* context = state.sprite_context.get();
    Host* host = &state.host;
    Game_basic_root_scene* root = state.get_root_scene();
    world::World_scene* world = root != nullptr ? root->get_second_world() : nullptr;
    if (context == nullptr || world == nullptr || !world->default_space || !world->default_space->root.is_available() ||
        root->get_second_object_generator() == nullptr || !mrb_hash_p(params))
        return mrb_nil_value();
    Game_basic_object_sprite_pool* pool = context->pool;
    // Whatever is allocated or protected from here on stays alive until the arena is restored, so
    // the early exits below have to restore it too.
    const int arena = mrb_gc_arena_save(mrb);
    Names names = read_names(mrb, params);
    bool missing = false;
    const mrb_value tpl = find_template(state, params, missing);
    if (missing) {
        Utility::report(*host, Utility::name_of(mrb, Utility::fetch(mrb, params, "template")) + " template not find.");
        mrb_gc_arena_restore(mrb, arena);
        return mrb_nil_value();
    }
    // Without a template the settings are empty, and applying them changes nothing.
    const Settings from_template = mrb_hash_p(tpl) ? read_settings(host, tpl, true) : Settings();
    const Settings from_arguments = read_settings(host, params, false);
    const mrb_value tpl_texture = mrb_hash_p(tpl) ? read_symbol(mrb, tpl, "texture", true) : mrb_nil_value();
    const int id = choose_id(*pool);
    const Values values = make_values(mrb, context->sprite_class, scene, id, names, from_template);
    // The record holds the charge until the sync erases it.
    system::Memory_charge charge;
    // Charged before the record exists, so a refusal has no pool entry to undo; the script objects
    // already made are left to the collector.
    if (!pool->charge_sprite(charge)) {
        mrb_gc_arena_restore(mrb, arena);
        throw Game_basic_mruby_memory_error("sprite add: one more sprite", *pool->get_memory_budget());
    }
    Info& info = make_record(*pool, id, names);
    info.charge = std::move(charge);
    // A template's texture replaces the one from the arguments, unlike the other settings, where
    // the arguments win. The sprite's name and key are already fixed and do not follow it.
    if (mrb_symbol_p(tpl_texture)) info.texture_name = Utility::name_of(mrb, tpl_texture);
    // Must happen before the arena is restored: from then on this entry is what keeps the sprite's
    // script values reachable for the engine.
    Utility::store(mrb, mrb_obj_value(context->roots), mrb_fixnum_value(id), values.holder);
    Utility::store(mrb, Utility::get_common(state, "sprite_table"), mrb_fixnum_value(id), values.table);
    set_iv(mrb, values.sprite, "@sprite_info", mrb_cptr_value(mrb, &info));
    boost::shared_ptr<Behavior> behavior = make_behavior(*context, info, values);
    // Ties the script object to this behaviour. Methods called on the sprite before this point
    // would not find a live record.
    mrb_iv_set(mrb, values.sprite, context->symbols.key, context->enter(behavior));
    const Texture_pointer texture =
        info.texture_name.empty() ? Texture_pointer() : Info::pool_texture(root, info.texture_name);
    if (!make_object(root, info, behavior, texture)) {
        // Not reached while the world above is there; the record stays inert.
        info.destroyed = 1;
        mrb_gc_arena_restore(mrb, arena);
        return mrb_nil_value();
    }
    defaults_from_texture(info, texture);
    // The order matters: the texture supplies sizes and centre offset, the template builds on
    // them, and the arguments come last. A template centre offset thus also affects a position
    // given in the arguments.
    apply(info, from_template, true);
    apply(info, from_arguments, false);
    start_default_lists(host, values.sprite);
    // Queued before on_add runs, so sprites that the handler adds come after this one in the
    // queue.
    pool->queue.push_back(Game_basic_object_sprite_pool::Sprite_create_delete_info{id, &info});
    // Restored before the handler runs, so nested adds do not pile up arena entries; the roots
    // table holds the sprite by now.
    mrb_gc_arena_restore(mrb, arena);
    fire_on_add(host, values);
    return values.sprite;
}

}  // namespace zlt::game_basic
