#include "game_basic/mruby_common/game_basic_mruby_common_scene_sprite.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/hash.h>

#include <string>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_add.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"

namespace zlt::game_basic {

namespace {

using Component = Game_basic_mruby_common_scene_sprite;
using Host = Game_basic_object_mruby;
using Behavior = Game_basic_object_mruby_sprite_behavior;
using Utility = Game_basic_mruby_common_sprite_utility;
using Method = Game_basic_mruby_method;

// The component of a script method's interpreter; null while stopping.
Component* component(mrb_state* mrb) {
    Host* host = Host::from(mrb);
    if (host == nullptr || host->is_stopping() || host->root_scene == nullptr) return nullptr;
    auto* api = static_cast<Game_basic_object_mruby_common*>(
        host->root_scene->find_object(Game_basic_object_mruby_common::get_default_name()));
    return api != nullptr && api->scene_sprite.host == host ? &api->scene_sprite : nullptr;
}

std::string name_text(mrb_state* mrb, mrb_sym name) {
    mrb_int length = 0;
    const char* text = mrb_sym_name_len(mrb, name, &length);
    return std::string(text, static_cast<size_t>(length));
}

mrb_value scene_add(mrb_state* mrb, mrb_value self) {
    mrb_sym kind = 0;
    mrb_value params = mrb_nil_value();
    mrb_get_args(mrb, "nH", &kind, &params);
    Component* c = component(mrb);
    if (c == nullptr) return mrb_nil_value();
    const bool image = kind == mrb_intern_lit(mrb, "image");
    const char* flag = kind == mrb_intern_lit(mrb, "collision") ? "no_image"
                       : kind == mrb_intern_lit(mrb, "text")    ? "text_texture"
                                                                : nullptr;
    if (!image && flag == nullptr) return self;
    if (flag != nullptr && mrb_frozen_p(mrb_basic_ptr(params))) params = mrb_hash_dup(mrb, params);
    if (flag != nullptr) mrb_hash_set(mrb, params, mrb_symbol_value(mrb_intern_cstr(mrb, flag)), mrb_true_value());
    return Game_basic_mruby_common_sprite_add::add(mrb, self, params, c->sprite_class, mrb_obj_value(c->roots));
}

mrb_value scene_delete(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    Component* c = component(mrb);
    if (c == nullptr) return mrb_nil_value();
    Behavior::destroy_sprite(mrb, Utility::find_by_name(c->host, name_text(mrb, name)));
    return self;
}

mrb_value scene_event(mrb_state* mrb, mrb_value self) {
    mrb_sym name = 0, event = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "nn&", &name, &event, &block);
    Component* c = component(mrb);
    Game_basic_object_sprite_info* info = c != nullptr ? Utility::find_by_name(c->host, name_text(mrb, name)) : nullptr;
    if (info == nullptr) return mrb_nil_value();
    const mrb_value events = Utility::fetch_hash(mrb, Utility::get_table_entry(mrb, info->id), "event");
    if (mrb_nil_p(events)) return mrb_nil_value();
    Utility::store(mrb, events, mrb_symbol_value(event), block);
    return self;
}

mrb_value scene_delete_all(mrb_state* mrb, mrb_value self) {
    Component* c = component(mrb);
    if (c == nullptr) return mrb_nil_value();
    c->delete_all_sprites();
    return self;
}

const Method methods[] = {
    {"ZoltaCommonScene", "add", ZLT_MRUBY_METHOD(scene_add), Method::Kind::instance, 2, Method::Thread::script},
    {"Object", "scene_add", ZLT_MRUBY_METHOD(scene_add), Method::Kind::instance, 2, Method::Thread::script},
    {"ZoltaCommonScene", "delete", ZLT_MRUBY_METHOD(scene_delete), Method::Kind::instance, 1, Method::Thread::script},
    {"Object", "scene_delete", ZLT_MRUBY_METHOD(scene_delete), Method::Kind::instance, 1, Method::Thread::script},
    {"ZoltaCommonScene", "event", ZLT_MRUBY_METHOD(scene_event), Method::Kind::instance, 2, Method::Thread::script},
    {"Object", "scene_event", ZLT_MRUBY_METHOD(scene_event), Method::Kind::instance, 2, Method::Thread::script},
    {"ZoltaCommonScene", "delete_all", ZLT_MRUBY_METHOD(scene_delete_all), Method::Kind::instance, 0,
     Method::Thread::script},
    {"Object", "scene_delete_all", ZLT_MRUBY_METHOD(scene_delete_all), Method::Kind::instance, 0,
     Method::Thread::script},
};

// A new Hash the engine holds; under `key` in ZoltaCommonTable too when a key is given.
RObject* new_held_hash(mrb_state* mrb, RObject* common_table, const char* key) {
    const mrb_value hash = mrb_hash_new(mrb);
    mrb_gc_register(mrb, hash);
    if (key != nullptr)
        mrb_hash_set(mrb, mrb_obj_value(common_table), mrb_symbol_value(mrb_intern_cstr(mrb, key)), hash);
    return mrb_obj_ptr(hash);
}

}  // namespace

bool Component::init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene*) {
    this->host = host;
    mrb_state* mrb = host->get_mrb();
    if (mrb == nullptr || host->common_table == nullptr || host->root_scene == nullptr) return false;
    // Made here, on the main thread: scripts only look it up.
    host->root_scene->get_default_object<Game_basic_object_sprite_pool>();
    sprite_table = new_held_hash(mrb, host->common_table, "sprite_table");
    sprite_template_table = new_held_hash(mrb, host->common_table, "sprite_template_table");
    roots = new_held_hash(mrb, host->common_table, nullptr);
    if (!mrb_class_defined(mrb, "ZoltaCommonSprite")) return false;
    sprite_class = mrb_class_get(mrb, "ZoltaCommonSprite");
    return Method::define(mrb, methods);
}

void Component::delete_all_sprites() {
    mrb_state* mrb = host != nullptr ? host->get_mrb() : nullptr;
    Game_basic_object_sprite_pool* pool = Utility::get_pool(host);
    if (mrb == nullptr || pool == nullptr) return;
    // Destroying only marks: the map is not changed under the walk.
    for (auto& entry : pool->sprites) Behavior::destroy_sprite(mrb, &entry.second);
}

}  // namespace zlt::game_basic
