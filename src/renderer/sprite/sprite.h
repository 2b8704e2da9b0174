#pragma once
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "geometry/transform_2d.h"
#include "graphics/color.h"
#include "graphics/rect.h"
#include "renderer/renderer_primitive_type.h"
#include "renderer/renderer_way_type.h"
#include "renderer/sprite/sprite_vertices.h"
#include "system/list_membered.h"

namespace zlt::renderer {

class Texture_base;

// The drawable record of the engine: shared geometry, the texture it samples,
// a tint, blend mode and primitive, and the transform that places it.
class Sprite {
public:
    using Hook = system::List_membered<Sprite>::Node;

    Sprite() = default;
    // Copies the fields; the hooks of the copy are its own and unlinked.
    Sprite(const Sprite& other);
    Sprite& operator=(const Sprite&) = delete;
    ~Sprite();

    // A quad on `destination` showing `source`, given in texture pixels
    // (the whole texture when there is none). False when the texture has no
    // image yet: the quad then has no area, and is to be built again later.
    bool generate_rect_vertices(const graphics::Rect<float>& source, const graphics::Rect<float>& destination,
                                const graphics::Color<unsigned char>& color);
    // The same with texture coordinates (0 to 1 spans the texture).
    void generate_rect_vertices_texcood(const graphics::Rect<float>& texture_coordinates,
                                        const graphics::Rect<float>& destination,
                                        const graphics::Color<unsigned char>& color);
    // The vertices, made private to this sprite first; empty when it has none.
    boost::shared_ptr<Sprite_vertices>& get_vertices_pointer_write();

    // Key of the three drawing-order sorts; 0 without an available transform.
    int32_t get_tree_order() const;
    int32_t get_z_order() const;
    int32_t get_layer_order() const;

    geometry::Transform_2d::Reference transform;
    boost::shared_ptr<Texture_base> texture;
    graphics::Color<unsigned char> color{255, 255, 255, 255};
    boost::shared_ptr<Sprite_vertices> vertices;
    Renderer_way_type::Enum render_way_type = Renderer_way_type::translucent;
    int32_t visible = 1;
    Renderer_primitive_type::Enum primitive_type = Renderer_primitive_type::triangles;
    Hook render_hook{this};
    Hook space_hook{this};

private:
    void copy_on_write();
};

// Release policy of the sprite pool: a released sprite leaves its space and
// its transform; the rest stays in the slot until the slot is reused.
struct Release_sprite_item {
    static void on_release(Sprite& sprite);
};

// Order policies of the drawing-order sorts.
struct Sprite_tree_order {
    static int32_t key(const Sprite& sprite) { return sprite.get_tree_order(); }
};
struct Sprite_order {
    static int32_t key(const Sprite& sprite) { return sprite.get_z_order(); }
};
struct Sprite_layer_order {
    static int32_t key(const Sprite& sprite) { return sprite.get_layer_order(); }
};

}  // namespace zlt::renderer
