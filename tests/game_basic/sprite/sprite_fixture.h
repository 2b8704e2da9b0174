#pragma once
// A root scene on a renderer without a device, a script-side helper that adds
// sprites the way the script API does, and a thread that plays the script
// worker's part of the frame hand-over.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "renderer/renderer_base.h"
#include "renderer/texture_pool.h"
#include "renderer/texture_standard.h"
#include "system/log_handler.h"
#include "system/logger.h"
#include "world/world_object_generator.h"
#include "world/world_scene.h"

namespace zlt::test {

using game_basic::Game_basic_object_sprite_behavior;
using game_basic::Game_basic_object_sprite_info;
using game_basic::Game_basic_object_sprite_pool;
using Object_reference = world::World_scene::Reference;

// A texture that counts what is asked of it instead of touching a device.
class Counting_texture : public renderer::Texture_standard {
public:
    using Texture_standard::Texture_standard;
    int init() override {
        ++inits;
        return 1;
    }
    int load_from_bitmap(graphics::Bitmap&, int) override {
        ++uploads;
        return 1;
    }
    int inits = 0;
    int uploads = 0;
};

class Texture_renderer : public renderer::Renderer_base {
public:
    renderer::Texture_standard* get_texture_standard() override {
        Counting_texture* t = new Counting_texture(this, &get_renderer_resources());
        made.push_back(t);
        return t;
    }
    std::vector<Counting_texture*> made;  // not owned
};

class Test_root_scene : public game_basic::Game_basic_root_scene {
public:
    explicit Test_root_scene(renderer::Renderer_base* r) { renderer = r; }

protected:
    uint32_t get_ticks() override { return 0; }
};

// The inner behaviour a script sprite would have: counts what reaches it.
class Script_behavior : public world::World_object_behavior_base {
public:
    void on_init() override { journal.push_back("init"); }
    void on_step() override { journal.push_back("step"); }
    void on_touch_down(framework::Event_touch& e) override {
        journal.push_back("down");
        if (consume) e.unhandled = 0;
    }
    void on_touch_move(framework::Event_touch&) override { journal.push_back("move"); }
    void on_touch_up(framework::Event_touch&) override { journal.push_back("up"); }
    void on_collision(world::World_object_event_collision& e) override {
        journal.push_back("collision");
        last_collision = e.object;
    }
    std::vector<std::string> journal;
    bool consume = false;
    world::World_scene::World_object* last_collision = nullptr;
};

class Log_capture : public system::Log_handler {
public:
    Log_capture() { system::Logger::set_handler(this); }
    ~Log_capture() override { system::Logger::set_handler(nullptr); }
    void log(system::Log_type::Enum level, const std::string& message) override {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(std::string(system::Logger::prefix(level)) + message);
    }
    bool has(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

class Sprite_fixture {
public:
    explicit Sprite_fixture(renderer::Renderer_base* r = nullptr) : renderer(r != nullptr ? r : &own_renderer) {
        renderer->set_screen_size(renderer::Renderer_base::Screen_size(800, 450));
        root.reset(new Test_root_scene(renderer));
        // The first step starts the scene (worker, worlds) as the main loop's would.
        root->step();
        pool = root->get_default_object<Game_basic_object_sprite_pool>();
    }
    ~Sprite_fixture() { root.reset(); }

    world::World_scene& script_world() { return *root->get_second_world(); }
    world::World_scene& drawn_world() { return *root->get_first_world(); }

    // A w x h image texture in a power-of-two texture, under `name`.
    boost::shared_ptr<renderer::Texture_base> add_texture(const std::string& name, unsigned w, unsigned h,
                                                          unsigned pw, unsigned ph) {
        boost::shared_ptr<renderer::Texture_base> t(new renderer::Texture_standard(renderer, &renderer->get_renderer_resources()));
        t->set_width(pw);
        t->set_height(ph);
        t->set_original_width(w);
        t->set_original_height(h);
        root->get_texture_pool()->add(name, t);
        return t;
    }

    // Script thread: what the script API's sprite creation does on the engine
    // side. `queued` false leaves the creation out of the queue.
    Game_basic_object_sprite_info& add_sprite(const std::string& texture_name = "", bool image = true,
                                              bool queued = true, Object_reference parent = Object_reference()) {
        int id = pool->next_id;
        while (pool->sprites.count(id) != 0) id = id + 1 > 0 ? id + 1 : 1;
        pool->next_id = id;
        Game_basic_object_sprite_info& info = pool->sprites[id];
        info.id = id;
        info.texture_name = texture_name;
        info.texture_dirty = 1;
        info.source_rect_dirty = 1;
        boost::shared_ptr<Script_behavior> inner(new Script_behavior());
        info.behavior = inner;
        boost::shared_ptr<Game_basic_object_sprite_behavior> wrapper(new Game_basic_object_sprite_behavior());
        boost::shared_ptr<renderer::Texture_base> texture = root->get_texture_pool()->get_texture(texture_name);
        graphics::Rect<float> rect(-0.5f, -0.5f, 1.0f, 1.0f);
        if (texture) {
            float w = static_cast<float>(texture->get_original_width());
            float h = static_cast<float>(texture->get_original_height());
            rect = graphics::Rect<float>(-w / 2.0f, -h / 2.0f, w, h);
        }
        const graphics::Color<unsigned char> white(255, 255, 255, 255);
        Object_reference object = Game_basic_object_sprite_behavior::create_collision(
            &script_world(), nullptr, root->get_second_object_generator(), texture, rect, white,
            graphics::Rect<float>(0.0f, 0.0f, 1.0f, 1.0f), 0, graphics::Rect<int>(), "", white, 0u, wrapper);
        wrapper->name = "sprite" + std::to_string(id);
        wrapper->root = root.get();
        wrapper->inner = inner;
        wrapper->info = &info;
        object->value.transform_2d_reference->value.set_layer_order_with_children(0);
        if (!parent.is_available()) parent = script_world().default_space->root;
        parent->add_child(object);
        info.object = object;
        if (!image) {
            auto sprite = object->value.sprite_reference;
            object->value.set_sprite_reference(world::World_scene::World_object::Sprite_reference());
            sprite.release();
        }
        if (queued) pool->queue.push_back(Game_basic_object_sprite_pool::Sprite_create_delete_info{id, &info});
        return info;
    }

    // Script thread: what the script sprite behaviour does for a destroyed record.
    void delete_sprite(int id) {
        auto found = pool->sprites.find(id);
        if (found != pool->sprites.end()) found->second.destroyed = 1;
        pool->queue.push_back(Game_basic_object_sprite_pool::Sprite_create_delete_info{id, nullptr});
    }

    static Script_behavior* inner_of(const Game_basic_object_sprite_info& info) {
        return static_cast<Script_behavior*>(info.behavior.get());
    }

    Object_reference drawn(int id) {
        auto found = pool->objects.find(id);
        return found != pool->objects.end() ? found->second : Object_reference();
    }

    renderer::Renderer_base own_renderer;
    renderer::Renderer_base* renderer;
    std::unique_ptr<Test_root_scene> root;
    Game_basic_object_sprite_pool* pool = nullptr;
};

// The script worker's side of the hand-over: runs each posted frame, steps
// the script world, raises the frame-ready word and waits until the main
// thread has lowered it. The main thread drives with frame(), which posts one
// frame and runs root scene steps until that frame has been synced.
class Script_thread {
public:
    explicit Script_thread(Sprite_fixture& f) : fixture(f), thread([this] { run(); }) {}
    ~Script_thread() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void frame(std::function<void()> work) { frames(std::vector<std::function<void()>>{std::move(work)}); }

    // Posts all at once, so the script thread writes the next frame while the
    // main thread still steps and draws the last one.
    void frames(std::vector<std::function<void()>> work) {
        int target;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (auto& w : work) posted.push_back(std::move(w));
            frames_posted += static_cast<int>(work.size());
            target = frames_posted;
        }
        wake.notify_all();
        // Each step waits up to 16 ms for the word, so this is not a busy loop.
        while (!(frames_raised.load(std::memory_order_acquire) == target && !fixture.root->get_frame_handover().is_frame_ready()))
            fixture.root->step();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [this] { return stopping || !posted.empty(); });
                if (posted.empty()) return;
                work = std::move(posted.front());
                posted.erase(posted.begin());
            }
            work();
            world::World_scene& w = fixture.script_world();
            w.step();
            w.check_destroy();
            fixture.root->get_frame_handover().raise_frame_ready();
            // Counted after raising: the main thread takes a lowered word as
            // this frame's sync only once the count has reached it.
            frames_raised.fetch_add(1, std::memory_order_release);
            while (fixture.root->get_frame_handover().is_frame_ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Sprite_fixture& fixture;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::function<void()>> posted;
    int frames_posted = 0;
    std::atomic<int> frames_raised{0};
    bool stopping = false;
    std::thread thread;
};

}  // namespace zlt::test
