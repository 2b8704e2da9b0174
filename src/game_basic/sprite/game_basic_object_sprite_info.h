#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "geometry/transform_2d.h"
#include "graphics/color.h"
#include "graphics/rect.h"
#include "graphics/vertex_position_color_texture.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "system/memory_charge.h"
#include "world/world_object_behavior_base.h"
#include "world/world_scene.h"

namespace zlt::renderer {
class Texture_base;
}

namespace zlt::game_basic {

class Game_basic_root_scene;

// The script thread's copy of what one drawn sprite shows. Setters store the
// value, mirror it at once into the script-world transform (collisions and
// touch picking use it) and raise the field's flag and `dirty`; the sprite
// pool's sync copies flagged fields into the drawn world and lowers them.
// No lock: written by the script thread while its frame runs, read by the main
// thread only while the script thread waits for the frame-ready flag to fall.
//
// Script space: origin at the frame's left-top corner, y down. World space:
// origin at the frame's centre, y up.
class Game_basic_object_sprite_info {
public:
    using Vertex = graphics::Vertex_position_color_texture;
    using Object_reference = world::World_scene::Reference;

    Game_basic_object_sprite_info() = default;
    virtual ~Game_basic_object_sprite_info();

    // p in script space, relative to the frame.
    void set_position(const math::Vector3& p);
    // The quad's left-top corner in script space; the pivot is center_offset inside it.
    void set_left_top(const math::Vector3& l);
    // Script sense (clockwise on screen); the transform gets the negation.
    void set_rotation(const float& r);
    void set_scale(const math::Vector3& s);
    void set_z_order(int z);
    void set_source_rect(const graphics::Rect<float>& r);
    void copy_rect(int column, int row);
    void calc_destination_rect();
    void calc_algin();
    void set_visible_with_child(const int& v);
    // Main thread, inside the sync: `vertices` in world axes and texture units.
    void convert_vertices(std::vector<Vertex>& out);

    // Inverse mappings: the script-space pivot and left-top corner.
    math::Vector3 get_script_position();
    math::Vector3 get_script_left_top();
    // W, H of the frame the sprite's coordinates count in, looked up afresh.
    math::Vector2 get_frame_size();

    // The record of the sprite behind an object of the script world, or null.
    static Game_basic_object_sprite_info* get_info(const Object_reference& object);
    // The root scene through the sprite's own wrapper, or null.
    Game_basic_root_scene* get_root() const;

    int32_t id = 0;
    std::string name;
    std::string texture_name;
    // What the sprite keeps in the engine, held against the game's memory
    // budget from its add until the record goes.
    system::Memory_charge charge;
    int32_t texture_dirty = 1;
    math::Vector3 position{0.0f, 0.0f, 0.0f};
    int32_t position_dirty = 1;
    float rotation = 0.0f;
    int32_t rotation_dirty = 1;
    math::Vector3 scale{1.0f, 1.0f, 1.0f};
    int32_t scale_dirty = 1;
    int32_t z_order = 0;
    int32_t z_order_dirty = 1;
    int32_t layer_order = 0;
    int32_t layer_order_dirty = 1;
    int32_t box_geometry = 1;
    graphics::Rect<float> source_rect{0.0f, 0.0f, 0.0f, 0.0f};
    graphics::Rect<float> texture_rect{0.0f, 0.0f, 32.0f, 32.0f};
    int32_t source_rect_dirty = 1;
    graphics::Rect<float> destination_rect{0.0f, 0.0f, 32.0f, 32.0f};
    int32_t destination_rect_dirty = 1;
    graphics::Color<unsigned char> color{255, 255, 255, 255};
    int32_t color_dirty = 1;
    int32_t primitive_type = 0;
    int32_t primitive_type_dirty = 1;
    int32_t render_way_type = 1;
    int32_t render_way_type_dirty = 1;
    std::vector<Vertex> vertices;
    int32_t vertices_dirty = 0;
    int32_t parent_id = 0;
    int32_t parent_dirty = 0;
    int32_t visible = 1;
    int32_t visible_request = 1;
    int32_t visible_dirty = 0;
    int32_t text_texture = 0;
    int32_t text_texture_dirty = 1;
    std::string text;
    int32_t text_dirty = 1;
    int32_t font_point_size = 20;
    int32_t font_point_size_dirty = 1;
    int32_t font_kerning = 0;
    int32_t font_kerning_dirty = 1;
    int32_t font_interline_spacing = 2;
    int32_t font_interline_spacing_dirty = 1;
    int32_t align = 0;
    int32_t align_dirty = 1;
    math::Vector2 source_size{32.0f, 32.0f};       // width, height
    math::Vector2 destination_size{32.0f, 32.0f};  // width, height
    math::Vector2 center_offset{16.0f, 16.0f};     // x, y; script space
    int32_t destroyed = 0;
    boost::shared_ptr<world::World_object_behavior_base> behavior;
    int32_t dirty = 1;
    Object_reference object;

    // Writes `t` from the record's position, rotation or scale: the script
    // world's transform at once, the drawn world's in the sync.
    void mirror_position(geometry::Transform_2d& t) const;
    void mirror_rotation(geometry::Transform_2d& t) const;
    void mirror_scale(geometry::Transform_2d& t) const;

    // The root scene's texture of that name, or null.
    static boost::shared_ptr<renderer::Texture_base> pool_texture(Game_basic_root_scene* root, const std::string& name);

private:
    // The texture the rectangles refer to (see set_source_rect), or null.
    boost::shared_ptr<renderer::Texture_base> find_source_texture();
};

}  // namespace zlt::game_basic
