/*
 * Builds a sprite's quad and keeps geometry that several sprites share from being changed through
 * one of them. Pixel rectangles are turned into texture coordinates first, then both ways of
 * building a quad meet in generate_rect_vertices_texcood, which separates shared vertices before
 * it writes. The order getters read through the transform.
 */
#include "renderer/sprite/sprite.h"

#include "renderer/texture_base.h"

namespace zlt::renderer {

// Texture and vertices are shared with the original, not cloned; the first write through either
// sprite separates the vertices.
Sprite::Sprite(const Sprite& other)
    : transform(other.transform),
      texture(other.texture),
      color(other.color),
      vertices(other.vertices),
      render_way_type(other.render_way_type),
      visible(other.visible),
      primitive_type(other.primitive_type) {}

// The hooks unlink themselves.
Sprite::~Sprite() = default;

// A count of two or more means that another sprite or the box cache holds the same array, so this
// sprite moves to its own copy. A sole owner writes in place, and a null pointer stays null.
void Sprite::copy_on_write() {
    if (vertices && vertices.use_count() >= 2) {
        boost::shared_ptr<Sprite_vertices> own(new Sprite_vertices);
        own->vertices = vertices->vertices;
        vertices = own;
    }
}

bool Sprite::generate_rect_vertices(const graphics::Rect<float>& source, const graphics::Rect<float>& destination,
                                    const graphics::Color<unsigned char>& color_value) {
    graphics::Rect<float> uv(0.0f, 0.0f, 1.0f, 1.0f);
    if (texture) {
        const float w = static_cast<float>(texture->get_width());
        const float h = static_cast<float>(texture->get_height());
        if (w <= 0.0f || h <= 0.0f) {
            // No image yet (a failed or late decode): a quad of no area
            // draws nothing, where dividing by the size would send NaN.
            generate_rect_vertices_texcood(graphics::Rect<float>(0.0f, 0.0f, 0.0f, 0.0f),
                                           graphics::Rect<float>(destination.x, destination.y, 0.0f, 0.0f),
                                           color_value);
            return false;
        }
        // Pixels to fractions of the texture: x 32 and width 64 on a texture 128 wide give 0.25
        // and 0.5.
        uv = graphics::Rect<float>(source.x / w, source.y / h, source.width / w, source.height / h);
    }
    generate_rect_vertices_texcood(uv, destination, color_value);
    return true;
}

void Sprite::generate_rect_vertices_texcood(const graphics::Rect<float>& texture_coordinates,
                                            const graphics::Rect<float>& destination,
                                            const graphics::Color<unsigned char>& color_value) {
    // Has to come before set_quad, which overwrites the array in place and would change every
    // sprite sharing it.
    copy_on_write();
    // A sprite without geometry gets its own array rather than a crash.
    if (!vertices) vertices.reset(new Sprite_vertices);
    Sprite_vertices::set_quad(vertices->vertices, destination, texture_coordinates, color_value);
}

boost::shared_ptr<Sprite_vertices>& Sprite::get_vertices_pointer_write() {
    copy_on_write();
    return vertices;
}

int32_t Sprite::get_tree_order() const {
    return transform.is_available() ? transform->value.tree_order : 0;
}

int32_t Sprite::get_z_order() const {
    return transform.is_available() ? transform->value.z_order : 0;
}

int32_t Sprite::get_layer_order() const {
    return transform.is_available() ? transform->value.layer_order : 0;
}

void Release_sprite_item::on_release(Sprite& sprite) {
    sprite.transform = geometry::Transform_2d::Reference();
    sprite.space_hook.unlink();
}

}  // namespace zlt::renderer
