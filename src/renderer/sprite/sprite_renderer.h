#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "math/matrix4x4.h"
#include "renderer/sprite/sprite.h"
#include "renderer/sprite/sprite_vertices.h"
#include "system/array_pool.h"
#include "system/list_membered.h"

namespace zlt::renderer {

class Renderer_base;
class Texture_base;

// The sprites of one world scene: their pool, one list per space, shared
// geometry for identical boxes, and batched drawing of the current space.
// Main thread only.
class Sprite_renderer {
public:
    using Sprite_pool = system::Array_pool<Sprite, Release_sprite_item>;
    using Reference = Sprite_pool::Reference;
    using Sprite_list = system::List_membered<Sprite>;

    // Key of the box cache, compared field by field.
    struct Box_param {
        graphics::Rect<float> rect;
        graphics::Color<unsigned char> color;
        graphics::Rect<float> uv_rect;
        bool operator<(const Box_param& other) const;
    };

    Sprite_renderer();
    virtual ~Sprite_renderer();
    Sprite_renderer(const Sprite_renderer&) = delete;
    Sprite_renderer& operator=(const Sprite_renderer&) = delete;

    // Files a copy of `sprite` (its transform not taken) in the list of the
    // current space.
    Reference add_sprite(Sprite sprite);
    // A white sprite whose six vertices are shared with every box of the
    // same rectangle, colour and texture-coordinate rectangle.
    Reference add_box_sprite(const boost::shared_ptr<Texture_base>& texture, const graphics::Rect<float>& rect,
                             graphics::Color<unsigned char> color, const graphics::Rect<float>& uv_rect);
    Sprite_list& get_space_list(int space);
    // Draws the visible sprites of the current space in layer, z, tree and
    // list order, one draw call per run of equal texture, way and primitive.
    void render();

    // Draw calls issued by render() since the last reset.
    unsigned get_draw_call_count() const { return draw_call_count; }
    void reset_draw_call_count() { draw_call_count = 0; }

    Renderer_base* renderer = nullptr;
    Sprite_pool sprites{64};
    std::vector<Sprite_vertices::Vertex> vertex_buffer;
    std::map<Box_param, boost::shared_ptr<Sprite_vertices>> box_cache;
    math::Matrix4x4 view_matrix;
    int32_t current_space = 0;
    std::map<int32_t, Sprite_list> space_lists;

private:
    void draw_batch(Sprite& first, const math::Matrix4x4& projection_view, unsigned offset, unsigned count);

    unsigned draw_call_count = 0;
};

}  // namespace zlt::renderer
