/*
 * Files sprites in one list per space and draws the current space in batches. render() links the
 * visible sprites into a temporary list, sorts it, writes their transformed and tinted vertices
 * into the shared vertex_buffer and cuts the list into runs of equal state. draw_batch then picks
 * the program for a run and hands its part of the buffer to the renderer. Sprite transforms are
 * applied here on the vertices, while view and projection travel with the batch as one matrix.
 */
#include "renderer/sprite/sprite_renderer.h"

#include <algorithm>
#include <cmath>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"
#include "renderer/renderer_base.h"
#include "renderer/texture_base.h"
#include "system/list_membered_sort.h"

namespace zlt::renderer {

namespace {

const char* const source_path = "renderer/sprite/sprite_renderer";

// -1, 0 or 1; a pair that is neither less nor greater (NaN) counts as equal.
template <class T>
int compare(T a, T b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

// A stable sort of a list already in order leaves it as it is; scenes
// mostly are, so one reading pass saves the radix passes.
template <class Order>
void sort_unless_in_order(Sprite_renderer::Sprite_list& list) {
    // The list is a ring closed by its sentinel, so it is empty when the sentinel's next node is
    // the sentinel itself.
    Sprite_renderer::Sprite_list::Node* end = list.sentinel();
    Sprite_renderer::Sprite_list::Node* node = end->next;
    if (node == end) return;
    int32_t previous = Order::key(*node->owner);
    for (node = node->next; node != end; node = node->next) {
        int32_t key = Order::key(*node->owner);
        if (key < previous) {
            system::List_membered_sort<Sprite, Order>::sort(list);
            return;
        }
        previous = key;
    }
}

// How many window pixels a texel of the first triangle spans along the
// shorter of its two texture directions; 0 when the triangle does not tell
// (fewer than three vertices, no texture size, degenerate coordinates).
float texel_span(const Sprite_vertices::Vertex* v, unsigned count, Texture_base& texture,
                 const math::Matrix4x4& view) {
    if (count < 3) return 0.0f;
    const float tw = static_cast<float>(texture.get_width()), th = static_cast<float>(texture.get_height());
    const float* m = view.m;
    // Two edges from vertex 0. Being differences, they need only the view's rotation and scale,
    // not its translation.
    const float dx1 = v[1].x - v[0].x, dy1 = v[1].y - v[0].y, dx2 = v[2].x - v[0].x, dy2 = v[2].y - v[0].y;
    const float x1 = m[0] * dx1 + m[1] * dy1, y1 = m[4] * dx1 + m[5] * dy1;
    const float x2 = m[0] * dx2 + m[1] * dy2, y2 = m[4] * dx2 + m[5] * dy2;
    const float u1 = (v[1].u - v[0].u) * tw, t1 = (v[1].v - v[0].v) * th;
    const float u2 = (v[2].u - v[0].u) * tw, t2 = (v[2].v - v[0].v) * th;
    // Twice the signed area of the triangle in texels, and the divisor below.
    const float det = u1 * t2 - t1 * u2;
    // Written as a negated comparison so that a NaN determinant also returns 0.
    if (!(std::fabs(det) > 1e-6f)) return 0.0f;
    // Columns of the map from texels to window pixels.
    const float ux = (x1 * t2 - x2 * t1) / det, uy = (y1 * t2 - y2 * t1) / det;
    const float vx = (x2 * u1 - x1 * u2) / det, vy = (y2 * u1 - y1 * u2) / det;
    // Example with an identity view: a quad showing 64 by 64 texels on 32 by 64 pixels has a
    // determinant of 4096, columns (0.5, 0) and (0, 1), and so a span of 0.5.
    return std::min(std::sqrt(ux * ux + uy * uy), std::sqrt(vx * vx + vy * vy));
}

}  // namespace

// Lexicographic order: the first field that differs decides. Keys that differ in none are the same
// box to the map.
bool Sprite_renderer::Box_param::operator<(const Box_param& o) const {
    const int order[12] = {
        compare(rect.x, o.rect.x),         compare(rect.y, o.rect.y),
        compare(rect.width, o.rect.width), compare(rect.height, o.rect.height),
        compare(color.r, o.color.r),       compare(color.g, o.color.g),
        compare(color.b, o.color.b),       compare(color.a, o.color.a),
        compare(uv_rect.x, o.uv_rect.x),   compare(uv_rect.y, o.uv_rect.y),
        compare(uv_rect.width, o.uv_rect.width), compare(uv_rect.height, o.uv_rect.height),
    };
    for (int c : order)
        if (c != 0) return c < 0;
    return false;
}

// Space 0 is the initial current space; its list exists from the start.
Sprite_renderer::Sprite_renderer() { get_space_list(0); }

Sprite_renderer::~Sprite_renderer() = default;

Sprite_renderer::Reference Sprite_renderer::add_sprite(Sprite sprite) {
    Reference reference = sprites.new_item();
    Sprite& item = *reference.item;
    // Assigned field by field because a reused slot still holds the look of the sprite released
    // from it.
    item.texture = sprite.texture;
    item.color = sprite.color;
    item.vertices = sprite.vertices;
    item.render_way_type = sprite.render_way_type;
    item.visible = sprite.visible;
    item.primitive_type = sprite.primitive_type;
    // The space is chosen once, here: changing current_space later does not move the sprite to
    // another list.
    get_space_list(current_space).push_back(item.space_hook);
    return reference;
}

Sprite_renderer::Reference Sprite_renderer::add_box_sprite(const boost::shared_ptr<Texture_base>& texture,
                                                           const graphics::Rect<float>& rect,
                                                           graphics::Color<unsigned char> color,
                                                           const graphics::Rect<float>& uv_rect) {
    Box_param key{rect, color, uv_rect};
    // The lookup inserts a null pointer for a new key, and the reference lets the code below fill
    // that entry in place.
    boost::shared_ptr<Sprite_vertices>& cached = box_cache[key];
    // The cache keeps its own share of the vertices, so a sprite that changes them always gets a
    // copy and the cached box stays as built.
    if (!cached) {
        cached.reset(new Sprite_vertices);
        Sprite_vertices::set_quad(cached->vertices, rect, uv_rect, color);
    }
    // The colour is already in the vertices, so the sprite's tint stays white; tinting as well
    // would apply it twice.
    Reference reference = add_sprite(Sprite());
    reference->vertices = cached;
    reference->texture = texture;
    return reference;
}

// An unknown space gets a new empty list. Adding further spaces does not invalidate the returned
// reference, as map entries do not move.
Sprite_renderer::Sprite_list& Sprite_renderer::get_space_list(int space) { return space_lists[space]; }

void Sprite_renderer::render() {
    Open_gl_es_2_0_utility::check_error("??? sprite renderer render start", source_path, __LINE__);
    // Linked through render_hook, so a sprite can be in this list and in its space's list at once.
    Sprite_list drawn;
    size_t total = 0;
    for (Sprite& sprite : get_space_list(current_space)) {
        // The loops below read the vertices without a check, so sprites without geometry have to
        // be left out here.
        if (sprite.visible == 0 || !sprite.vertices) continue;
        drawn.push_back(sprite.render_hook);
        total += sprite.vertices->vertices.size();
    }
    // Least important key first: each stable sort keeps the earlier order among equal keys. A
    // sprite with layer 1 and z 0 thus draws after one with layer 0 and z 9.
    sort_unless_in_order<Sprite_tree_order>(drawn);
    sort_unless_in_order<Sprite_order>(drawn);
    sort_unless_in_order<Sprite_layer_order>(drawn);

    const graphics::Rect<uint32_t> viewport = renderer != nullptr ? renderer->get_viewport() : graphics::Rect<uint32_t>();
    math::Matrix4x4 projection;
    // A viewport of no size (no screen yet) shows nothing: scale 0, not 2 / 0.
    projection.m[0] = viewport.width > 0 ? 2.0f / static_cast<float>(viewport.width) : 0.0f;
    // Clip space is 2 units high: in a viewport 600 pixels high, a span of 300 becomes 1.
    projection.m[5] = viewport.height > 0 ? 2.0f / static_cast<float>(viewport.height) : 0.0f;
    math::Matrix4x4 projection_view;
    math::Matrix4x4::mult(projection, view_matrix, projection_view);

    // Sized for all runs before the pointer is taken, since growing it in the loop could move the
    // storage that `out` points into.
    vertex_buffer.resize(total);
    Sprite_vertices::Vertex* out = vertex_buffer.data();
    const math::Matrix4x4 identity;
    unsigned offset = 0;
    Sprite_list::Node* end = drawn.sentinel();
    for (Sprite_list::Node* node = end->next; node != end;) {
        Sprite& first = *node->owner;
        unsigned count = 0;
        // Advances the outer loop's node too. The first sprite always matches itself, so each run
        // takes at least one.
        for (; node != end; node = node->next) {
            Sprite& sprite = *node->owner;
            // Only neighbours are joined, because the drawing order must hold: textures A, A, B, A
            // make three runs.
            if (sprite.texture.get() != first.texture.get() || sprite.render_way_type != first.render_way_type ||
                sprite.primitive_type != first.primitive_type)
                break;
            const float* m = (sprite.transform.is_available() ? sprite.transform->value.get_matrix() : identity).m;
            const unsigned cr = sprite.color.r, cg = sprite.color.g, cb = sprite.color.b, ca = sprite.color.a;
            for (const Sprite_vertices::Vertex& v : sprite.vertices->vertices) {
                out->x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3];
                out->y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7];
                out->z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11];
                // Adding 1 lets a shift replace the division by 255 and keeps white neutral: 128
                // tinted with 255 gives 129 * 255 >> 8 = 128, and 255 stays 255. A tint of 0 gives
                // 0.
                out->r = static_cast<unsigned char>(((v.r + 1u) * cr) >> 8);
                out->g = static_cast<unsigned char>(((v.g + 1u) * cg) >> 8);
                out->b = static_cast<unsigned char>(((v.b + 1u) * cb) >> 8);
                out->a = static_cast<unsigned char>(((v.a + 1u) * ca) >> 8);
                out->u = v.u;
                out->v = v.v;
                ++out;
            }
            count += static_cast<unsigned>(sprite.vertices->vertices.size());
        }
        Open_gl_es_2_0_utility::check_error("??? sprite renderer render", source_path, __LINE__);
        // Sprites can have empty vertex arrays; a run made only of those issues no call.
        if (count > 0) draw_batch(first, projection_view, offset, count);
        offset += count;
    }
    while (Sprite_list::Node* node = drawn.front()) node->unlink();
    Open_gl_es_2_0_utility::check_error("??? sprite renderer render end", source_path, __LINE__);
}

// `first` stands for the whole run, whose sprites share its texture, blend mode and primitive;
// `offset` and `count` select the run's vertices in vertex_buffer.
void Sprite_renderer::draw_batch(Sprite& first, const math::Matrix4x4& projection_view, unsigned offset,
                                 unsigned count) {
    if (renderer == nullptr) return;
    Renderer_base::Sprite_batch batch;
    using Program = Renderer_base::Sprite_batch::Program;
    batch.texture = first.texture;
    batch.way = first.render_way_type;
    Sprite_vertices::Vertex* vertices = vertex_buffer.data() + offset;
    if (!first.texture) {
        batch.program = Program::color;
    } else {
        // The alpha test drops a thin stroke (a glyph's, mostly) whose texels
        // fall between the samples of a picture drawn smaller than its texels;
        // blending keeps it as a fainter line. At full size nothing changes.
        const float span = first.render_way_type == Renderer_way_type::opaque
                               ? texel_span(vertices, count, *first.texture, view_matrix)
                               : 0.0f;
        // The margin keeps rounding from counting as shrinking: 0.9995 is still full size, 0.998
        // is not. A span of 0 means unknown and keeps the alpha test. The first triangle decides
        // for the whole run.
        const bool shrunk = span > 0.0f && span < 1.0f - 1.0f / 1024.0f;
        if (first.render_way_type == Renderer_way_type::opaque && !shrunk) {
            // Opaque textures drop the texels that are more than half transparent.
            batch.program = Program::color_texture_alpha_func;
            batch.alpha_ref = 0.5f;
        } else {
            batch.program = Program::color_texture;
            // Only opaque runs are measured, so translucent and additive ones keep their own blend
            // mode.
            if (shrunk) batch.way = Renderer_way_type::translucent;
        }
    }
    batch.primitive = first.primitive_type;
    batch.transform = projection_view;
    // Points into vertex_buffer, so it holds only until the next render() resizes or refills that
    // buffer.
    batch.vertices = vertex_buffer.data() + offset;
    batch.count = count;
    // Counts only the batches for which the renderer returns true.
    if (renderer->draw_sprite_batch(batch)) ++draw_call_count;
}

}  // namespace zlt::renderer
