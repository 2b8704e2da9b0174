#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "graphics/vertex_position_color_texture.h"
#include "renderer/renderer_base.h"

namespace zlt::renderer {

// One frame's clears and sprite batches as they were asked for, held back
// until the present, and the frame shown before: where frames are read back
// from the device, a frame identical to the one on screen is neither
// rasterised nor put again. The frames compare by value (vertex bytes,
// transforms, colours, viewports), textures by identity together with a
// count of texture uploads; the record keeps the textures alive, so an
// identity is never reused. Main thread only.
class Renderer_frame_record {
public:
    using Clock = std::chrono::steady_clock;

    struct Item {
        bool clear = false;
        graphics::Rect<uint32_t> viewport;
        graphics::Color<float> clear_color;
        // A batch's vertices point into the record's storage only while it
        // is issued; `first_vertex` locates them.
        Renderer_base::Sprite_batch batch;
        size_t first_vertex = 0;
    };

    void add_clear(const graphics::Color<float>& color, const graphics::Rect<uint32_t>& viewport);
    void add_batch(const Renderer_base::Sprite_batch& batch, const graphics::Rect<uint32_t>& viewport);
    bool has_items() const { return !current.items.empty(); }
    bool begins_with_clear() const { return !current.items.empty() && current.items.front().clear; }
    bool has_batches() const { return batch_count != 0; }
    // Items not issued yet / some issued.
    bool has_pending() const { return issued < current.items.size(); }
    bool has_issued() const { return issued != 0; }
    // Hands `issue` every item not issued yet, in order.
    template <class Issue>
    void issue_pending(Issue&& issue);
    // Something the record does not hold was drawn (its items issued
    // before): this frame is shown, and so is the next one.
    void mark_changed();
    void note_texture_upload() { ++texture_generation; }
    // The window lost its picture or changed: the next frame is shown.
    void invalidate() { invalidated = true; }
    // True when the frame may stay unshown: it starts with a clear, equals
    // the frame on screen, nothing else changed since, and that one was
    // shown less than a second ago.
    bool is_unchanged(Clock::time_point now) const;
    // The frame went to the window / was dropped as unchanged.
    void shown(Clock::time_point now);
    void dropped();
    // Forgets both frames and their textures (a new or lost context).
    void reset();

private:
    struct Frame {
        std::vector<Item> items;
        std::vector<graphics::Vertex_position_color_texture> vertices;
        void clear();
    };
    static bool same(const Item& a, const Item& b);

    Frame current;
    Frame on_screen;
    size_t issued = 0;
    size_t batch_count = 0;
    bool changed = false;
    bool on_screen_known = false;
    bool invalidated = true;
    uint64_t texture_generation = 0;
    uint64_t on_screen_generation = 0;
    Clock::time_point on_screen_time;
};

template <class Issue>
void Renderer_frame_record::issue_pending(Issue&& issue) {
    for (; issued < current.items.size(); ++issued) {
        Item& item = current.items[issued];
        if (!item.clear) item.batch.vertices = current.vertices.data() + item.first_vertex;
        issue(item);
        item.batch.vertices = nullptr;
    }
}

}  // namespace zlt::renderer
