/*
 * Carries what the script thread left in its sprite records over to the drawn world, once per
 * sync. Queued creations and deletions are carried out first, so that the later pass over the
 * records finds objects for new sprites and none for removed ones. That pass walks two maps side
 * by side, both ordered by id, and hands each changed record to apply, which copies the flagged
 * fields and lowers their flags. Text settings and rectangles go on to the view behaviour attached
 * when the object was made. Drawn objects are looked up by id, also when one sprite becomes the
 * parent of another.
 */
#include "game_basic/sprite/game_basic_object_sprite_pool.h"

#include <iterator>
#include <string>

#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_view_behavior.h"
#include "renderer/sprite/sprite.h"
#include "renderer/sprite/sprite_vertices.h"
#include "renderer/texture_base.h"
#include "system/log_type.h"
#include "system/logger.h"
#include "world/world_object_behavior_lines.h"
#include "world/world_object_generator.h"

namespace zlt::game_basic {

namespace {

using Texture_pointer = boost::shared_ptr<renderer::Texture_base>;
using World_object = world::World_scene::World_object;

// True when `node` is `object` or lies below it: adding such a parent would
// close a loop in the tree.
bool is_in_subtree(const world::World_scene::Reference& object, world::World_scene::Reference node) {
    // The climb starts at node itself, so an object also counts as part of its own subtree. With A
    // above B above C, putting A under C climbs C, B, A and finds it. The loop ends at the root,
    // which relies on the tree being free of loops, the very thing this check preserves.
    while (node.is_available()) {
        if (node.index == object.index && node.id == object.id) return true;
        node = node->parent;
    }
    return false;
}

void lower(int32_t& flag) { flag = 0; }

using View = Game_basic_object_sprite_view_behavior;

// One text field from the record to the drawn object's view, which turns it
// into its text texture in its own step.
template <class T>
void hand_over(int32_t& info_flag, const T& value, View* view, T View::*field, int32_t View::*view_flag) {
    // The flag falls even when there is no view, and the value is then dropped. Setting `changed`
    // along with the field's own flag tells the view both that there is work and which field it
    // concerns.
    if (info_flag == 0) return;
    lower(info_flag);
    if (view == nullptr) return;
    view->*field = value;
    view->*view_flag = 1;
    view->changed = 1;
}

}  // namespace

Game_basic_object_sprite_pool::~Game_basic_object_sprite_pool() {}

// The root scene must be set before this call, or the budget stays null. The budget is also what
// new_sprite passes on to the views it makes.
bool Game_basic_object_sprite_pool::init() {
    if (root_scene != nullptr) budget = root_scene->get_memory_budget();
    return true;
}

bool Game_basic_object_sprite_pool::charge_sprite(system::Memory_charge& charge) {
    return charge.take(budget, sprite_engine_bytes);
}

Game_basic_object_sprite_pool::Object_reference Game_basic_object_sprite_pool::new_sprite(
    Game_basic_object_sprite_info* info, int const& id, std::string const& texture_name,
    boost::shared_ptr<world::World_object_behavior_base> const&) {
    Game_basic_root_scene* root = root_scene;
    world::World_object_generator* generator = root != nullptr ? root->get_first_object_generator() : nullptr;
    world::World_scene* world = root != nullptr ? root->get_first_world() : nullptr;
    // Nothing has been filed under the id at this point, so the record stays without a drawn
    // object, and the sync logs the mismatch when it meets the record with `dirty` raised.
    if (generator == nullptr || world == nullptr) return Object_reference();

    Texture_pointer texture = Game_basic_object_sprite_info::pool_texture(root, texture_name);
    graphics::Rect<float> destination(0.0f, 0.0f, 0.0f, 0.0f);
    graphics::Rect<float> uv(0.0f, 0.0f, 1.0f, 1.0f);
    if (texture) {
        const float w = static_cast<float>(texture->get_width());
        const float h = static_cast<float>(texture->get_height());
        // An empty texture would divide by zero; it keeps the empty quad.
        if (w > 0.0f && h > 0.0f) {
            // The first quad is centred on the object and as large as the texture: 64 by 32 gives
            // (-32, -16, 64, 32). The inset for a width of 64 starts u at 0.0078125 and makes it
            // 0.984375 wide. The record's own rectangles replace this quad in apply.
            destination = graphics::Rect<float>(-w / 2.0f, -h / 2.0f, w, h);
            // Half a texel inside each edge.
            uv = graphics::Rect<float>(0.5f / w, 0.5f / h, 1.0f - 1.0f / w, 1.0f - 1.0f / h);
        }
    }
    Object_reference object =
        generator->new_item_box_sprite(texture, destination, graphics::Color<unsigned char>(255, 255, 255, 255), uv);
    if (!object.is_available()) return object;

    boost::shared_ptr<Game_basic_object_sprite_view_behavior> view(new Game_basic_object_sprite_view_behavior());
    view->root = root;
    view->budget = budget;
    object->value.set_behavior(view);
    // Filed before the records are walked, so that a child whose parent is created in the same
    // sync can find it, whichever of the two has the higher id.
    objects[id] = object;
    if (object->value.transform_2d_reference.is_available())
        object->value.transform_2d_reference->value.set_layer_order_with_children(0);
    if (world->default_space && world->default_space->root.is_available())
        world->default_space->root->add_child(object);

    // A sprite without an image in the script world draws nothing.
    bool has_image = info != nullptr && info->object.is_available() && info->object->value.sprite_reference.is_available();
    // The generator is asked for a box sprite in either case, so the sprite is taken off again
    // here. The object keeps its transform and view, and can still be moved or serve as a parent;
    // apply copes with the missing sprite.
    if (!has_image && object->value.sprite_reference.is_available()) {
        // The reference is copied first, because the object's own one is emptied before the
        // release and would leave nothing to release.
        World_object::Sprite_reference sprite = object->value.sprite_reference;
        object->value.set_sprite_reference(World_object::Sprite_reference());
        sprite.release();
    }
    return object;
}

void Game_basic_object_sprite_pool::sync() {
    // 1. Creations and deletions, in the order the script queued them.
    while (!queue.empty()) {
        // A copy, because pop_front destroys the queue's element. Order matters too: the
        // creation's pointer leads into `sprites`, and a deletion of the same id handled first
        // would erase that record.
        Sprite_create_delete_info entry = queue.front();
        queue.pop_front();
        if (entry.info != nullptr) {
            new_sprite(entry.info, entry.info->id, entry.info->texture_name, entry.info->behavior);
            continue;
        }
        // An unknown id makes an empty record here, which has no object and is erased again below.
        // The same holds for the lookup in `objects`.
        Game_basic_object_sprite_info& record = sprites[entry.id];
        // A sprite below a deleted one was marked with it, in both worlds.
        if (record.object.is_available()) {
            if (!record.object->value.is_destroyed()) record.object->value.destroy();
            // The object lives on until the script world's destroy pass;
            // lookups through it must not reach the erased record.
            auto* wrapper = dynamic_cast<Game_basic_object_sprite_behavior*>(record.object->value.behavior.get());
            if (wrapper != nullptr && wrapper->info == &record) wrapper->info = nullptr;
        }
        // `record` refers into the map and must not be used after this line.
        sprites.erase(entry.id);
        Object_reference& drawn = objects[entry.id];
        if (drawn.is_available() && !drawn->value.is_destroyed()) drawn->value.destroy();
        objects.erase(entry.id);
    }

    // 2. Last frame's debug lines go.
    world::World_object_behavior_lines* lines = world::World_object_behavior_lines::get_instance_place();
    // Cleared before the records are walked, because outlines are drawn during that walk and would
    // be lost if the clearing came later.
    if (lines != nullptr && lines->owner != nullptr && lines->owner->sprite_reference.is_available()) {
        boost::shared_ptr<renderer::Sprite_vertices>& vertices =
            lines->owner->sprite_reference->get_vertices_pointer_write();
        if (vertices) vertices->vertices.clear();
    }

    // 3. Records and drawn objects in step, both in id order.
    const graphics::Color<unsigned char> red(255, 0, 0, 255);
    // Called on each path through the loop, for unchanged and destroyed records too: the old lines
    // are gone, so an outline that is to stay visible has to be drawn again in each sync.
    auto outline = [this, &red](const Game_basic_object_sprite_info& info) {
        if (draw_collision_mode != 0) world::World_object_behavior_lines::draw_collision_2d(red, info.object);
    };
    // Walking both maps together spares a lookup per sprite as long as the ids agree. With records
    // 1, 2, 3 and objects 1, 3, record 2 meets object 3, is not found and is skipped; the iterator
    // stays put, so record 3 matches again.
    auto drawn_it = objects.begin();
    for (auto& entry : sprites) {
        Game_basic_object_sprite_info& info = entry.second;
        const bool matched = drawn_it != objects.end() && drawn_it->first == entry.first;
        if (info.destroyed != 0 || info.dirty == 0) {
            if (matched) ++drawn_it;
            outline(info);
            continue;
        }
        // Lowered before apply runs, because apply may raise it again to have the quad retried.
        // Lowering it afterwards would lose that request.
        info.dirty = 0;
        Object_reference drawn;
        if (matched) {
            drawn = drawn_it->second;
            ++drawn_it;
        } else {
            std::string message = "illigal id match " + std::to_string(entry.first) + ", " +
                                  (drawn_it != objects.end() ? std::to_string(drawn_it->first) : std::string("end")) +
                                  "\n";
            auto found = objects.find(entry.first);
            if (found == objects.end()) {
                system::Logger::log(system::Log_type::Debug, message + "sprite_map.end() " + "\n");
                outline(info);
                continue;
            }
            system::Logger::log(system::Log_type::Debug, message + "corrected " + std::to_string(entry.first));
            drawn = found->second;
            // The walk resumes behind the object just found, which skips objects without a record,
            // such as object 2 when the records are 1 and 3.
            drawn_it = std::next(found);
        }
        apply(info, drawn);
        outline(info);
    }
}

// Sprite, transform and view may each be missing, so each is tested where it is used. A field's
// flag falls even when its target is missing, and the value is then not kept for later.
void Game_basic_object_sprite_pool::apply(Game_basic_object_sprite_info& info, const Object_reference& drawn) {
    if (!drawn.is_available()) return;
    World_object& o = drawn->value;
    const bool has_sprite = o.sprite_reference.is_available();
    renderer::Sprite* sprite = has_sprite ? o.sprite_reference.item : nullptr;
    geometry::Transform_2d* t =
        o.transform_2d_reference.is_available() ? &o.transform_2d_reference->value : nullptr;
    auto* view = dynamic_cast<View*>(o.behavior.get());
    const graphics::Color<unsigned char> white(255, 255, 255, 255);

    // Comes before the quad, whose building depends on the sprite's texture having an image.
    if (info.texture_dirty != 0) {
        lower(info.texture_dirty);
        if (sprite != nullptr)
            sprite->texture = Game_basic_object_sprite_info::pool_texture(root_scene, info.texture_name);
    }
    if (info.position_dirty != 0) {
        lower(info.position_dirty);
        if (t != nullptr) info.mirror_position(*t);
    }
    if (info.rotation_dirty != 0) {
        lower(info.rotation_dirty);
        if (t != nullptr) info.mirror_rotation(*t);
    }
    if (info.scale_dirty != 0) {
        lower(info.scale_dirty);
        if (t != nullptr) info.mirror_scale(*t);
    }
    if (info.z_order_dirty != 0) {
        lower(info.z_order_dirty);
        if (t != nullptr) t->set_z_order_with_children(info.z_order);
    }
    if (info.layer_order_dirty != 0) {
        lower(info.layer_order_dirty);
        if (t != nullptr) t->set_layer_order_with_children(info.layer_order);
    }
    // While box_geometry is 0 the rectangle flags stay raised, so a pending rectangle takes effect
    // once the record goes back to a box.
    if (info.box_geometry != 0 && (info.source_rect_dirty != 0 || info.destination_rect_dirty != 0)) {
        // Only the first raised flag falls; the quad is built from both
        // rectangles either way.
        if (info.source_rect_dirty != 0)
            lower(info.source_rect_dirty);
        else
            lower(info.destination_rect_dirty);
        // The quad's vertices stay white because the record's colour goes to the sprite itself
        // further down, so a change of colour needs no new quad.
        if (sprite != nullptr && !sprite->generate_rect_vertices(info.texture_rect, info.destination_rect, white)) {
            // The texture has no image yet: it draws nothing, and the quad
            // is built again at each sync until the image is there.
            info.source_rect_dirty = 1;
            // The field's flag alone would not do: the sync passes over records whose `dirty` is
            // 0.
            info.dirty = 1;
        }
        if (view != nullptr) {
            view->texture_rect = info.texture_rect;
            view->destination_rect = info.destination_rect;
            view->changed = 1;
        }
    }
    if (info.color_dirty != 0) {
        lower(info.color_dirty);
        if (sprite != nullptr) sprite->color = info.color;
    }
    if (info.vertices_dirty != 0) {
        lower(info.vertices_dirty);
        if (sprite != nullptr) {
            // Held by reference, so that a newly made vertex object ends up in the sprite and not
            // in a local copy.
            boost::shared_ptr<renderer::Sprite_vertices>& vertices = sprite->get_vertices_pointer_write();
            if (!vertices) vertices.reset(new renderer::Sprite_vertices());
            info.convert_vertices(vertices->vertices);
        }
    }
    // A value out of range still lowers the flag, and the sprite keeps the type it had: 2 changes
    // nothing here.
    if (info.primitive_type_dirty != 0) {
        lower(info.primitive_type_dirty);
        // Only the renderer's values: an int outside the enumeration cannot be stored in it.
        if (sprite != nullptr && info.primitive_type >= 0 && info.primitive_type <= 1)
            sprite->primitive_type = static_cast<renderer::Renderer_primitive_type::Enum>(info.primitive_type);
    }
    if (info.render_way_type_dirty != 0) {
        lower(info.render_way_type_dirty);
        if (sprite != nullptr && info.render_way_type >= 0 && info.render_way_type <= 3)
            sprite->render_way_type = static_cast<renderer::Renderer_way_type::Enum>(info.render_way_type);
    }
    if (info.parent_dirty != 0) {
        lower(info.parent_dirty);
        // The object moves even without a sprite: children drawn below a
        // collision-only sprite must follow it.
        Object_reference parent;
        // An id of 0 or less means the root of the default space. An id without a drawn object
        // leaves the sprite under its present parent.
        if (info.parent_id > 0) {
            auto found = objects.find(info.parent_id);
            if (found != objects.end()) parent = found->second;
        } else {
            world::World_scene* world = root_scene != nullptr ? root_scene->get_first_world() : nullptr;
            if (world != nullptr && world->default_space) parent = world->default_space->root;
        }
        // Refuses the object itself and its descendants as parent: if 7 lies below 5, putting 5
        // under 7 leaves the tree as it was.
        if (parent.is_available() && !is_in_subtree(drawn, parent)) parent->add_child(drawn);
    }
    // `visible` already takes the parents into account, since set_visible_with_child worked that
    // out on the script side, so one plain copy is enough.
    if (info.visible_dirty != 0) {
        lower(info.visible_dirty);
        if (sprite != nullptr) sprite->visible = info.visible;
    }
    // Alignment has nothing of its own to copy: calc_algin has already turned it into position,
    // rotation and scale, which were mirrored above.
    lower(info.align_dirty);
    // A field whose flag is down is not sent, so the view has to keep the values it was given
    // earlier and combine them with the new ones.
    hand_over(info.text_texture_dirty, info.text_texture, view, &View::text_texture, &View::text_texture_dirty);
    hand_over(info.text_dirty, info.text, view, &View::text, &View::text_dirty);
    hand_over(info.font_point_size_dirty, info.font_point_size, view, &View::font_point_size,
              &View::font_point_size_dirty);
    hand_over(info.font_interline_spacing_dirty, info.font_interline_spacing, view, &View::font_interline_spacing,
              &View::font_interline_spacing_dirty);
    hand_over(info.font_kerning_dirty, info.font_kerning, view, &View::font_kerning, &View::font_kerning_dirty);
}

}  // namespace zlt::game_basic
