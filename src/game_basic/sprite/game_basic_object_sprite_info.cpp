/*
 * Converts the script's coordinates, rectangles and vertices into the centred, y-up values that
 * the drawn world uses, and back again for the getters. A position setter measures the frame from
 * the parent's record or the virtual screen, stores the converted value, copies it into the script
 * object's transform if there is one, and flags it for the next sync. Sizes, center_offset and
 * align are read here but not written, so they must be in place before a corner or rectangle is
 * calculated. Visibility is resolved down the object tree at the time of the call, so the sync has
 * no tree to walk for it.
 */
#include "game_basic/sprite/game_basic_object_sprite_info.h"

#include <algorithm>

#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "math/float_utility.h"
#include "renderer/texture_base.h"
#include "renderer/texture_loader_utility.h"
#include "renderer/texture_pool.h"

namespace zlt::game_basic {

namespace {

using World_object = world::World_scene::World_object;

// The smallest power of two not below the truncated value; 1 for 1 or less,
// 2^30 at most.
float power_of_two_above(float v) {
    // The clamp comes before the unsigned cast, so a negative size turns into 0 and not into a
    // huge number. A height of 33.7 is cut to 33 and gives 64.
    const int32_t n = std::clamp<int32_t>(math::Float_utility::truncate(v), 0, 1 << 30);
    return static_cast<float>(renderer::Texture_loader_utility::padded_size(static_cast<uint32_t>(n)));
}

geometry::Transform_2d* transform_of(const world::World_scene::Reference& object) {
    if (!object.is_available() || !object->value.transform_2d_reference.is_available()) return nullptr;
    return &object->value.transform_2d_reference->value;
}

// A transform already marked dirty is left alone, so mirroring several fields in a row does not
// repeat the change() call.
void changed(geometry::Transform_2d& t) {
    if (t.matrix_dirty == 0) t.change();
}

}  // namespace

Game_basic_object_sprite_info::~Game_basic_object_sprite_info() {}

// The result can be null for a sprite that did have a record: the pool's sync clears the wrapper's
// pointer when it erases the record, while the object still exists.
Game_basic_object_sprite_info* Game_basic_object_sprite_info::get_info(const Object_reference& object) {
    if (!object.is_available() || !object->value.behavior) return nullptr;
    auto* wrapper = dynamic_cast<Game_basic_object_sprite_behavior*>(object->value.behavior.get());
    return wrapper != nullptr ? wrapper->info : nullptr;
}

Game_basic_root_scene* Game_basic_object_sprite_info::get_root() const {
    if (!object.is_available() || !object->value.behavior) return nullptr;
    auto* wrapper = dynamic_cast<Game_basic_object_sprite_behavior*>(object->value.behavior.get());
    return wrapper != nullptr ? wrapper->root : nullptr;
}

// A parent's frame is twice its center_offset, which puts the parent's pivot at the frame's
// centre. With an offset of (16, 16) the frame is 32 by 32, and a child placed at script (0, 0) is
// stored as (-16, 16). Before the record has an object, no root can be reached and the frame is 0
// by 0.
math::Vector2 Game_basic_object_sprite_info::get_frame_size() {
    if (object.is_available()) {
        Game_basic_object_sprite_info* parent = get_info(object->parent);
        if (parent != nullptr) return math::Vector2(2.0f * parent->center_offset.x, 2.0f * parent->center_offset.y);
    }
    Game_basic_root_scene* root = get_root();
    if (root == nullptr) return math::Vector2(0.0f, 0.0f);
    return math::Vector2(root->get_virtual_screen_width_float(), root->get_virtual_screen_height_float());
}

// Uses the frame as it is now, while position was converted with the frame of the time it was set.
// If the parent or its center_offset has changed in between, the script reads back another value
// than it wrote.
math::Vector3 Game_basic_object_sprite_info::get_script_position() {
    math::Vector2 frame = get_frame_size();
    return math::Vector3(frame.x / 2.0f + position.x, frame.y / 2.0f - position.y, position.z);
}

math::Vector3 Game_basic_object_sprite_info::get_script_left_top() {
    math::Vector2 frame = get_frame_size();
    return math::Vector3(frame.x / 2.0f + position.x - center_offset.x, frame.y / 2.0f - position.y - center_offset.y,
                         position.z);
}

boost::shared_ptr<renderer::Texture_base> Game_basic_object_sprite_info::pool_texture(Game_basic_root_scene* root,
                                                                                     const std::string& name) {
    renderer::Texture_pool* pool = root != nullptr ? root->get_texture_pool() : nullptr;
    if (pool == nullptr) return boost::shared_ptr<renderer::Texture_base>();
    return pool->get_texture(name);
}

void Game_basic_object_sprite_info::mirror_position(geometry::Transform_2d& t) const {
    t.x = position.x;
    t.y = position.y;
    t.z = position.z;
    changed(t);
}

void Game_basic_object_sprite_info::mirror_rotation(geometry::Transform_2d& t) const {
    t.angle = -rotation;
    changed(t);
}

void Game_basic_object_sprite_info::mirror_scale(geometry::Transform_2d& t) const {
    t.scale_x = scale.x;
    t.scale_y = scale.y;
    t.scale_z = scale.z;
    changed(t);
}

// In a 640 by 480 frame, script (100, 50) is stored as (-220, 190). z passes through unconverted.
void Game_basic_object_sprite_info::set_position(const math::Vector3& p) {
    math::Vector2 frame = get_frame_size();
    position = math::Vector3(p.x - frame.x / 2.0f, frame.y / 2.0f - p.y, p.z);
    if (geometry::Transform_2d* t = transform_of(object)) mirror_position(*t);
    position_dirty = 1;
    dirty = 1;
}

// Adding center_offset turns the corner into the pivot before the conversion. In a 640 by 480
// frame with an offset of (16, 16), the corner (0, 0) is stored as (-304, 224). A later change of
// center_offset does not move the stored pivot.
void Game_basic_object_sprite_info::set_left_top(const math::Vector3& l) {
    math::Vector2 frame = get_frame_size();
    position = math::Vector3((l.x + center_offset.x) - frame.x / 2.0f, frame.y / 2.0f - (l.y + center_offset.y), l.z);
    if (geometry::Transform_2d* t = transform_of(object)) mirror_position(*t);
    position_dirty = 1;
    dirty = 1;
}

void Game_basic_object_sprite_info::set_rotation(const float& r) {
    rotation = r;
    if (geometry::Transform_2d* t = transform_of(object)) mirror_rotation(*t);
    rotation_dirty = 1;
    dirty = 1;
}

void Game_basic_object_sprite_info::set_scale(const math::Vector3& s) {
    scale = s;
    if (geometry::Transform_2d* t = transform_of(object)) mirror_scale(*t);
    scale_dirty = 1;
    dirty = 1;
}

void Game_basic_object_sprite_info::set_z_order(int z) {
    z_order = z;
    geometry::Transform_2d* t = transform_of(object);
    if (t != nullptr) t->set_z_order_with_children(z);
    z_order_dirty = 1;
    dirty = 1;
}

// While texture_dirty is raised, texture_name is the newer information and the pool is asked for
// it. Once the flag has fallen, the script object's own sprite supplies the texture.
boost::shared_ptr<renderer::Texture_base> Game_basic_object_sprite_info::find_source_texture() {
    if (texture_dirty != 0) return pool_texture(get_root(), texture_name);
    if (object.is_available() && object->value.sprite_reference.is_available())
        return object->value.sprite_reference->texture;
    return boost::shared_ptr<renderer::Texture_base>();
}

// source_rect keeps the script's values, while texture_rect gets y counted from the opposite edge:
// in a texture 64 high, y 0 with height 16 becomes 48. The original height is used for this, not
// the padded one. With no object or no texture to measure, y stays as given.
void Game_basic_object_sprite_info::set_source_rect(const graphics::Rect<float>& r) {
    source_rect = r;
    texture_rect = r;
    if (object.is_available()) {
        if (text_texture != 0) {
            texture_rect.y = power_of_two_above(r.height) - r.height - r.y;
        } else {
            boost::shared_ptr<renderer::Texture_base> texture = find_source_texture();
            if (texture)
                texture_rect.y = static_cast<float>(texture->get_original_height()) - r.height - r.y;
        }
    }
    source_rect_dirty = 1;
    dirty = 1;
}

void Game_basic_object_sprite_info::copy_rect(int column, int row) {
    const float sw = source_size.x, sh = source_size.y;
    const float col = static_cast<float>(column), line = static_cast<float>(row);
    if (text_texture != 0) {
        // The added p - sh cancels the padding that set_source_rect works out from the same
        // height. For a cell 20 high, p is 32 and row 0 passes y 12, so texture_rect.y comes out
        // as 32 - 20 - 12 = 0.
        const float p = power_of_two_above(sh);
        set_source_rect(graphics::Rect<float>(col * sw, line * sh + (p - sh), sw, sh));
    } else {
        // Half a texel inside the cell, so filtering never samples a neighbour.
        set_source_rect(graphics::Rect<float>(col * sw + 0.5f, line * sh + 0.5f, sw - 1.0f, sh - 1.0f));
    }
}

// The quad is laid out around the pivot with y up, so its y is the lower edge. A 32 by 32 quad
// with an offset of (16, 16) gives (-16, -16, 32, 32), and with an offset of (0, 0) it gives (0,
// -32, 32, 32). Alignment follows because it reads this rectangle.
void Game_basic_object_sprite_info::calc_destination_rect() {
    destination_rect = graphics::Rect<float>(-center_offset.x, center_offset.y - destination_size.y,
                                             destination_size.x, destination_size.y);
    if (align != 0) calc_algin();
    destination_rect_dirty = 1;
    dirty = 1;
}

void Game_basic_object_sprite_info::calc_algin() {
    geometry::Transform_2d* t = transform_of(object);
    if (t == nullptr || object->value.scene == nullptr) return;
    if (align < 1 || align > 4) return;
    const int space_index = t->get_space_index();
    const world::World_viewport* viewport = nullptr;
    // The viewport is taken from the space whose index the transform carries. Without a match
    // nothing is changed.
    for (auto& entry : object->value.scene->spaces) {
        if (entry.second && entry.second->index == space_index) {
            viewport = entry.second->viewport;
            break;
        }
    }
    if (viewport == nullptr) return;
    const float w = static_cast<float>(viewport->logical_width);
    const float h = static_cast<float>(viewport->logical_height);

    t->x = t->y = t->z = 0.0f;
    // Values 1 to 3 just reset the position, while 4 also scales the quad to the viewport's size:
    // 32 by 32 in 640 by 480 gives factors 20 and 15. An empty side keeps factor 1, which avoids a
    // division by zero.
    if (align == 4) {
        const float sx = destination_rect.width > 0.0f ? w / destination_rect.width : 1.0f;
        const float sy = destination_rect.height > 0.0f ? h / destination_rect.height : 1.0f;
        t->x = destination_rect.x * sx + w / 2.0f;
        t->y = destination_rect.y * sy + h / 2.0f;
        t->scale_x = sx;
        t->scale_y = sy;
        t->scale_z = 1.0f;
    }
    changed(*t);

    // Here the transform is written first and the record copied from it, the reverse of the
    // setters. Without this copy the next sync would put the old position and scale into the drawn
    // world.
    position = math::Vector3(t->x, t->y, t->z);
    rotation = -t->angle;
    scale = math::Vector3(t->scale_x, t->scale_y, t->scale_z);
    position_dirty = rotation_dirty = scale_dirty = 1;
    dirty = 1;
}

void Game_basic_object_sprite_info::set_visible_with_child(const int& v) {
    // The value is copied because v may refer to a field that the walk writes; the recursive call
    // below passes a record's own visible_request.
    const int value = v;
    if (!object.is_available()) {
        visible_request = value;
        visible = value;
        visible_dirty = 1;
        dirty = 1;
        return;
    }
    // visible_request holds what was asked of this sprite, and visible what results once its
    // parents are counted in. Under a hidden parent just the request is stored, and it takes
    // effect when the parent is shown.
    bool first = true;
    World_object::walk(object, [&](World_object& o) {
        Game_basic_object_sprite_info* info = get_info(o.reference);
        if (info == nullptr) return true;
        if (first) {
            first = false;
            info->visible_request = value;
            Game_basic_object_sprite_info* parent = get_info(o.reference->parent);
            if (parent == nullptr || parent->visible != 0) {
                info->visible = value;
                info->visible_dirty = 1;
                info->dirty = 1;
            }
            return true;
        }
        if (value == 0) {
            if (info->visible == 0) return false;
            info->visible = 0;
            info->visible_dirty = 1;
            info->dirty = 1;
            return true;
        }
        if (info->visible != 0) {
            info->visible = value;
            info->visible_dirty = 1;
            info->dirty = 1;
            return true;
        }
        // A hidden child comes back only if its own request says so. The nested call checks the
        // child's parent again, which by then has its new state, and handles the child's subtree
        // itself.
        if (info->visible_request != 0) info->set_visible_with_child(info->visible_request);
        return false;
    });
}

// With no vertices or no object, out keeps its old content. Otherwise it is resized to match, and
// y is negated for the world's axes.
void Game_basic_object_sprite_info::convert_vertices(std::vector<Vertex>& out) {
    if (vertices.empty() || !object.is_available()) return;
    out.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& in = vertices[i];
        Vertex& o = out[i];
        o.x = in.x;
        o.y = -in.y;
        o.z = in.z;
        o.r = in.r;
        o.g = in.g;
        o.b = in.b;
        o.a = in.a;
    }
    if (text_texture != 0) {
        const float sw = source_rect.width, sh = source_rect.height;
        const float pw = power_of_two_above(sw), ph = power_of_two_above(sh);
        for (size_t i = 0; i < vertices.size(); ++i) {
            // The script's 0 to 1 spans the text area, not the padded texture. For a width of 100
            // padded to 128, u 1 becomes 0.78125.
            out[i].u = vertices[i].u * sw / pw;
            out[i].v = ((ph - sh) - sh * vertices[i].v) / ph;
        }
        return;
    }
    boost::shared_ptr<renderer::Texture_base> texture = pool_texture(get_root(), texture_name);
    if (!texture) return;
    const float w = static_cast<float>(texture->get_width()), h = static_cast<float>(texture->get_height());
    const float ow = static_cast<float>(texture->get_original_width());
    const float oh = static_cast<float>(texture->get_original_height());
    if (w <= 0.0f || h <= 0.0f) return;
    for (size_t i = 0; i < vertices.size(); ++i) {
        // The same scaling from the image's original size to its padded size: an original width of
        // 48 in a texture 64 wide turns u 1 into 0.75. The check above keeps a texture without a
        // size from dividing by zero.
        out[i].u = vertices[i].u * ow / w;
        out[i].v = ((oh - h) - vertices[i].v * oh) / h;
    }
}

}  // namespace zlt::game_basic
