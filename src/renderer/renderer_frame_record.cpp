/*
 * Records a frame's clears and batches in current and compares them with on_screen, the frame last
 * shown, to tell whether showing it can be skipped. After the adds the caller asks is_unchanged,
 * then either calls dropped, or issues the items and calls shown, which makes current the new
 * on_screen. Drawing outside the record goes through mark_changed, which rules out a skip for this
 * frame and the next.
 */
#include "renderer/renderer_frame_record.h"

#include <cstring>

namespace zlt::renderer {

namespace {

// Stricter than ==: 0.0 and -0.0 differ. A needless difference only costs a redraw.
template <class T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_rect(const graphics::Rect<uint32_t>& a, const graphics::Rect<uint32_t>& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

void Renderer_frame_record::Frame::clear() {
    items.clear();
    vertices.clear();
}

void Renderer_frame_record::add_clear(const graphics::Color<float>& color, const graphics::Rect<uint32_t>& viewport) {
    Item item;
    item.clear = true;
    item.viewport = viewport;
    item.clear_color = color;
    current.items.push_back(item);
}

void Renderer_frame_record::add_batch(const Renderer_base::Sprite_batch& batch,
                                      const graphics::Rect<uint32_t>& viewport) {
    Item item;
    item.viewport = viewport;
    item.batch = batch;
    // The vertices are copied, and found by offset because the storage may move as it grows.
    // Batches of 6 and 4 vertices start at 0 and 6.
    item.batch.vertices = nullptr;
    item.first_vertex = current.vertices.size();
    current.vertices.insert(current.vertices.end(), batch.vertices, batch.vertices + batch.count);
    current.items.push_back(item);
    ++batch_count;
}

void Renderer_frame_record::mark_changed() {
    // What was issued needs no keeping: this frame is not compared.
    changed = true;
    current.clear();
    issued = 0;
    batch_count = 0;
}

bool Renderer_frame_record::same(const Item& a, const Item& b) {
    if (a.clear != b.clear || !same_rect(a.viewport, b.viewport)) return false;
    // A clear has no batch to compare.
    if (a.clear) return same_bytes(a.clear_color, b.clear_color);
    const Renderer_base::Sprite_batch &x = a.batch, &y = b.batch;
    return x.program == y.program && x.texture.get() == y.texture.get() && x.way == y.way &&
           x.primitive == y.primitive && same_bytes(x.transform, y.transform) && same_bytes(x.alpha_ref, y.alpha_ref) &&
           x.count == y.count && a.first_vertex == b.first_vertex;
}

bool Renderer_frame_record::is_unchanged(Clock::time_point now) const {
    if (changed || invalidated || !on_screen_known || texture_generation != on_screen_generation) return false;
    // At 999 ms an identical frame may be skipped; at 1000 ms it is shown again.
    if (now - on_screen_time >= std::chrono::seconds(1)) return false;
    // A frame that does not start with a clear draws over what came before.
    if (current.items.empty() || !current.items.front().clear) return false;
    // Equal sizes keep the loop and the memcmp below within on_screen.
    if (current.items.size() != on_screen.items.size() || current.vertices.size() != on_screen.vertices.size())
        return false;
    for (size_t i = 0; i < current.items.size(); ++i)
        if (!same(current.items[i], on_screen.items[i])) return false;
    return current.vertices.empty() ||
           std::memcmp(current.vertices.data(), on_screen.vertices.data(),
                       current.vertices.size() * sizeof(current.vertices.front())) == 0;
}

void Renderer_frame_record::shown(Clock::time_point now) {
    // Read before changed is reset: a frame with drawing outside the record cannot serve for
    // comparison.
    on_screen_known = !changed;
    std::swap(current, on_screen);
    // After the swap current holds the older frame, which is emptied here.
    dropped();
    on_screen_generation = texture_generation;
    on_screen_time = now;
    invalidated = false;
    changed = false;
}

// on_screen and its time stay, so the second runs from the last frame really shown.
void Renderer_frame_record::dropped() {
    current.clear();
    issued = 0;
    batch_count = 0;
}

void Renderer_frame_record::reset() {
    current = Frame();
    on_screen = Frame();
    issued = 0;
    batch_count = 0;
    changed = false;
    on_screen_known = false;
    invalidated = true;
}

}  // namespace zlt::renderer
