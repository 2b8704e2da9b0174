#pragma once
// A world on a renderer whose textures keep what is asked of them instead
// of using a device, and a behaviour that writes the touches it gets.
#include <algorithm>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/event_touch.h"
#include "graphics/bitmap.h"
#include "gui/gui_generator.h"
#include "graphics/rect.h"
#include "renderer/renderer_base.h"
#include "renderer/sprite/sprite.h"
#include "renderer/texture_standard.h"
#include "world/world_object_behavior_z_inc.h"
#include "world/world_object_generator.h"
#include "world/world_scene.h"

namespace zlt::test {

using Journal = std::vector<std::string>;
using Object_reference = world::World_scene::Reference;

// The box around a sprite's vertices.
inline graphics::Rect<float> sprite_bounds(const renderer::Sprite& sprite) {
    const auto& v = sprite.vertices->vertices;
    float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
    for (const auto& p : v) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return graphics::Rect<float>(x0, y0, x1 - x0, y1 - y0);
}

struct Recording_texture : renderer::Texture_standard {
    using Texture_standard::Texture_standard;
    int init() override {
        ++init_count;
        return 1;
    }
    int load_from_bitmap(graphics::Bitmap& bitmap, int) override {
        ++load_count;
        last_upload = bitmap;
        return 1;
    }
    int init_count = 0;
    int load_count = 0;
    graphics::Bitmap last_upload;
};

class Texture_renderer : public renderer::Renderer_base {
public:
    renderer::Texture_standard* get_texture_standard() override {
        Recording_texture* t = new Recording_texture(this, &get_renderer_resources());
        made.push_back(t);
        return t;
    }
    // Every texture made; entries are not owned and may be gone.
    std::vector<Recording_texture*> made;
};

// Notes each touch it gets and consumes it when asked to.
template <class Base = world::World_object_behavior_z_inc>
class Touch_recorder : public Base {
public:
    Touch_recorder(Journal* journal, std::string name) : journal(journal), name(std::move(name)) {}
    void on_touch_down(framework::Event_touch& e) override { note("down", e); }
    void on_touch_move(framework::Event_touch& e) override { note("move", e); }
    void on_touch_up(framework::Event_touch& e) override { note("up", e); }

    Journal* journal;
    std::string name;
    int consume = 1;

private:
    void note(const char* phase, framework::Event_touch& e) {
        journal->push_back(name + " " + phase + " " + std::to_string(e.x) + "," + std::to_string(e.y));
        if (consume != 0) e.unhandled = 0;
    }
};

class GUI_fixture {
public:
    GUI_fixture() {
        renderer.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
        scene.init(&renderer);
        generator.scene = &scene;
        gui.scene = &scene;
        gui.generator = &generator;
    }

    static geometry::Transform_2d& transform(const Object_reference& r) {
        return r->value.transform_2d_reference->value;
    }

    // Children of `r` in order.
    static std::vector<Object_reference> children(const Object_reference& r) {
        std::vector<Object_reference> out;
        if (!r->first_child.is_available()) return out;
        Object_reference c = r->first_child;
        do {
            out.push_back(c);
            c = c->next;
        } while (c.index != r->first_child.index);
        return out;
    }

    // A touch in window pixels (origin top left; the world's origin is at 400,240).
    framework::Event_touch touch(int phase, int x, int y) {
        framework::Event_touch e;
        e.phase = phase;
        e.x = x;
        e.y = y;
        scene.touch_input(e);
        return e;
    }

    Journal take() {
        Journal j;
        j.swap(journal);
        return j;
    }

    Journal journal;
    Texture_renderer renderer;
    world::World_scene scene;
    world::World_object_generator generator;
    gui::GUI_generator gui;
};

}  // namespace zlt::test
