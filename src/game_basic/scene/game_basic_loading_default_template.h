/*
 * Draws a progress bar on a black screen. init builds a private world with background, frame,
 * inside and fill; step then reads the worker's counts through get_progress, stretches the fill
 * and draws the world. The object owns world and generator through plain pointers, and
 * delete_world is the one place that frees them. Scene must offer get_renderer, get_worker and
 * get_job_progress.
 */
#pragma once
#include <cstdint>
#include <mutex>

#include "graphics/color.h"
#include "graphics/rect.h"
#include "renderer/renderer_base.h"
#include "system/mutex.h"
#include "world/world_object_generator.h"
#include "world/world_scene.h"

namespace zlt::game_basic {

// The screen of a loading phase: black, with a bar across the middle whose
// white fill grows with the background worker's progress. Draws through a
// world of its own, so the game's worlds stay untouched. Main thread only.
template <class Scene>
class Game_basic_loading_default_template {
public:
    using Reference = world::World_scene::Reference;

    Game_basic_loading_default_template() = default;
    // A copy would free the same world and generator a second time.
    Game_basic_loading_default_template(const Game_basic_loading_default_template&) = delete;
    Game_basic_loading_default_template& operator=(const Game_basic_loading_default_template&) = delete;
    virtual ~Game_basic_loading_default_template() { delete_world(); }

    // Builds the world and the four boxes; a second call replaces them.
    void init(Scene* root) {
        root_scene = root;
        delete_world();
        world = new world::World_scene();
        object_generator = new world::World_object_generator();
        renderer::Renderer_base* r = root != nullptr ? root->get_renderer() : nullptr;
        world->init(r);
        object_generator->scene = world;

        // screen_size reads the renderer through world, so world must be set up by now.
        const renderer::Renderer_base::Screen_size size = screen_size();
        const float w = static_cast<float>(size.x);
        const float h = static_cast<float>(size.y);
        background = add_box(graphics::Rect<float>(-w / 2.0f, -h / 2.0f, w, h),
                             graphics::Color<unsigned char>(0, 0, 0, 255), 0.0f, 1.0f, 1.0f, 0);
        // On the unit box the scale is the size itself. At 800 wide the frame is 798 by 16 and the
        // black inside 796 by 14, which leaves a white border of 1; the fill is 12 high and starts
        // with width 0. The last argument stacks the boxes from 0 to 3.
        bar_frame = add_box(unit_rect(), graphics::Color<unsigned char>(255, 255, 255, 255), 0.0f, w - 2.0f, 16.0f, 1);
        bar_inside = add_box(unit_rect(), graphics::Color<unsigned char>(0, 0, 0, 255), 0.0f, w - 4.0f, 14.0f, 2);
        bar_fill =
            add_box(unit_rect(), graphics::Color<unsigned char>(255, 255, 255, 255), 6.0f - w / 2.0f, 0.0f, 12.0f, 3);
    }

    // Share of all jobs ever queued on the worker that completed, plus the
    // running job's own fraction; 0.5 before any job was queued.
    float get_progress() {
        if (root_scene == nullptr) return 0.5f;
        auto& worker = root_scene->get_worker();
        uint32_t done = 0, added = 0;
        {
            // Both locks are held for the two reads, so the counts belong to the same moment;
            // queue_lock comes first.
            std::lock_guard<system::Mutex> hold_queue(worker.queue_lock);
            std::lock_guard<system::Mutex> hold_done(worker.done_lock);
            done = worker.completed_count;
            added = worker.added_count;
        }
        if (added == 0) return 0.5f;
        const float sum = static_cast<float>(done) + root_scene->get_job_progress();
        // With 3 of 4 jobs done and the running one at 0.5 this is 3.5 / 4 = 0.875.
        return sum / static_cast<float>(added);
    }

    // Moves the fill, then steps and draws the loading world.
    void step() {
        if (world == nullptr) return;
        const float w = static_cast<float>(screen_size().x);
        const float p = get_progress();
        if (bar_fill.is_available() && bar_fill->value.transform_2d_reference.is_available()) {
            geometry::Transform_2d& t = bar_fill->value.transform_2d_reference->value;
            // The box is centred on x, so x has to move as it widens to let it grow rightwards
            // from the left end. At w = 800, p = 0 gives x -394 and width 0, p = 0.5 gives x -197
            // and width 397, p = 1 gives x 0 and width 794.
            t.x = (w / 2.0f - 6.0f) * p + (6.0f - w / 2.0f);
            t.y = 0.0f;
            t.z = 0.0f;
            t.scale_x = p * (w - 6.0f);
            t.scale_y = 12.0f;
            t.scale_z = 1.0f;
            // A transform already marked dirty is not marked again.
            if (t.matrix_dirty == 0) t.change();
        }
        if (world->renderer != nullptr) world->renderer->clear();
        world->step();
        world->reset_tree_order();
        for (auto& entry : world->viewports) world->render_doing_viewport(&entry.second);
    }

    world::World_scene* get_world() { return world; }

    Scene* root_scene = nullptr;
    world::World_scene* world = nullptr;
    world::World_object_generator* object_generator = nullptr;
    Reference background;
    Reference bar_frame;
    Reference bar_inside;
    Reference bar_fill;

private:
    static graphics::Rect<float> unit_rect() { return graphics::Rect<float>(-0.5f, -0.5f, 1.0f, 1.0f); }

    // Zero without a renderer.
    renderer::Renderer_base::Screen_size screen_size() {
        renderer::Renderer_base* r = world != nullptr ? world->renderer : nullptr;
        return r != nullptr ? r->get_screen_size() : renderer::Renderer_base::Screen_size();
    }

    Reference add_box(const graphics::Rect<float>& rect, graphics::Color<unsigned char> color, float x, float scale_x,
                      float scale_y, int layer) {
        Reference box = object_generator->new_item_box_sprite_color(rect, color);
        // A box without a transform is handed back unplaced and outside the tree; step tests for
        // this before it moves the fill.
        if (!box.is_available() || !box->value.transform_2d_reference.is_available()) return box;
        geometry::Transform_2d& t = box->value.transform_2d_reference->value;
        t.x = x;
        t.y = 0.0f;
        t.z = 0.0f;
        t.scale_x = scale_x;
        t.scale_y = scale_y;
        t.scale_z = 1.0f;
        if (t.matrix_dirty == 0) t.change();
        t.set_layer_order_with_children(layer);
        world->default_space->root->add_child(box);
        return box;
    }

    // Also runs on a fresh object, where deleting null does nothing. The pointers are nulled so
    // that step returns early and a second call frees nothing twice.
    void delete_world() {
        // The boxes go with the world.
        delete world;
        world = nullptr;
        delete object_generator;
        object_generator = nullptr;
        background = bar_frame = bar_inside = bar_fill = Reference();
    }
};

// A declaration is enough here: the template's bodies are compiled where they are used, and there
// the scene must be complete.
class Game_basic_root_scene;
using Game_basic_loading_default = Game_basic_loading_default_template<Game_basic_root_scene>;

}  // namespace zlt::game_basic
