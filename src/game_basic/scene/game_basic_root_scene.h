#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/event_keyboard.h"
#include "framework/event_touch.h"
#include "game/game_scene_base.h"
#include "game_basic/game_basic_command_base_template.h"
#include "game_basic/game_basic_global_data.h"
#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_start_value.h"
#include "game_basic/game_basic_subscene_base_template.h"
#include "game_basic/log/game_basic_log.h"
#include "game_basic/scene/game_basic_frame_handover.h"
#include "game_basic/scene/game_basic_worker_job_restorable.h"
#include "system/array_pool.h"
#include "system/job_queue.h"
#include "system/limits.h"
#include "system/local_file_reader_text_pool.h"
#include "system/memory_budget.h"
#include "system/mutex.h"
#include "system/resource_reader_text_pool.h"
#include "system/worker_channel_template.h"
#include "world/world_scene.h"

namespace zlt::framework {
class Main_window;
}
namespace zlt::network {
class HTTP_service;
}
namespace zlt::renderer {
class Renderer_base;
class Texture_pool;
}  // namespace zlt::renderer
namespace zlt::world {
class World_object_generator;
}
namespace zlt::gui {
class GUI_generator;
}

namespace zlt::game_basic {

template <class Scene>
class Game_basic_loading_default_template;

// The root scene of a game: the main window's event handler and the owner of
// everything a running project uses on the engine side: the registry of named
// runtime objects, two worlds (the first drawn on the main thread, the second
// stepped by the script thread), the texture pool, a background worker, the
// command queue, the main-thread function queue, the touch queue, the global
// data, the logs and the loading screen.
//
// Threads: "main" is the thread that runs the main loop (and every GL call);
// "script" is the script worker; "worker" is this scene's background worker.
// Pointers handed out (worlds, generators, pool, objects) stay valid until the
// next reset() or clear(), which only the main thread runs.
//
// Runtime object types: each T given to get_default_object derives from
// Game_basic_object_base and has a default constructor and
//     static const char* get_default_name();   // e.g. returns "data"
// The registry has a lock of its own (registry_mutex): lookups and creations
// from any thread are serialised with the main thread's changes; object
// calls made by the frame step and by clear() (step, sync, stop) run on a
// snapshot without that lock, so an object may look others up from there and
// the script thread is never left blocked on the registry while the main
// thread waits for it. New objects should still be created on the main
// thread: their init() runs under the registry lock.
class Game_basic_root_scene : public game::Game_scene_base {
public:
    using Object = Game_basic_object_base;
    using Object_pointer = std::shared_ptr<Object>;
    using Object_map = std::map<std::string, Object_pointer>;
    using Command = Game_basic_command_base;
    using Command_pointer = std::shared_ptr<Command>;
    using Subscene = Game_basic_subscene_base;
    using Loading_screen = Game_basic_loading_default_template<Game_basic_root_scene>;
    using Restore_job_pool = system::Array_pool<Game_basic_worker_job_restorable>;
    using HTTP_service_maker = std::function<std::unique_ptr<network::HTTP_service>()>;

    // One queued input record for the script world.
    struct Event {
        Event() { key.phase = 0; }
        // 1 for a touch; the script side passes kind 1 on and drops others.
        int32_t kind = 1;
        framework::Event_touch touch;
        // kind 1, phase 0, key 0: touches fill nothing into it.
        framework::Event_keyboard key;
    };

    Game_basic_root_scene();
    // Runs clear().
    ~Game_basic_root_scene() override;

    // ---- registry (any thread for lookups; see the class comment) ----

    // The object registered under T::get_default_name(), created, registered
    // and init()-ed on first request. A failed init is logged; the object
    // stays registered and is returned. The registry's entry under that name
    // always has type T.
    template <class T>
    T* get_default_object() {
        const char* name = T::get_default_name();
        std::lock_guard<system::Mutex> hold(registry_mutex);
        auto found = object_map.find(name);
        if (found != object_map.end()) return static_cast<T*>(found->second.get());
        std::shared_ptr<T> made = std::make_shared<T>();
        set_to_object_map(name, made);
        if (!made->init()) log_init_failure(name);
        return made.get();
    }
    // The object under `name`, or null; never creates. Any thread.
    Object* find_object(const std::string& name);
    // Stores the object under `name` (an earlier one there is released), sets
    // its default name and root scene; does not call init. Main thread.
    void set_to_object_map(const std::string& name, const Object_pointer& object);
    // A copy of the registry, in name order. Any thread.
    Object_map get_object_map();
    system::Mutex& get_registry_mutex() { return registry_mutex; }

    // The bounds the projects it runs keep, handed in once at set-up (the
    // defaults until set): its logs' caps and its texture pool's image
    // pixels from then on; a project's objects take what they act on as
    // they are made. Main thread, before the first step.
    void set_limits(const system::Limits& values);
    const system::Limits& get_limits() const { return limits; }
    // The running project's memory budget (script_memory_bytes of the
    // limits): made anew by each clear, once the last project's objects are
    // gone, and handed to each object of a project as it is made. Any thread.
    std::shared_ptr<system::Memory_budget> get_memory_budget();

    // Created on first call (use default 1, empty name), then the same. Any thread.
    Game_basic_start_value* get_start_value();

    // The HTTP backend is the player's choice: every "http" object the
    // registry builds gets a service of its own from this maker. Set it
    // before the first step; without one an "http" object cannot init.
    void set_http_service_maker(HTTP_service_maker maker) { http_service_maker = std::move(maker); }
    // A new service, or null without a maker. Any thread.
    std::unique_ptr<network::HTTP_service> make_http_service();

    // Guard value with get_global_data().mutex on every read and write, and
    // check a member's type before asInt and the like. Any thread.
    Game_basic_global_data& get_global_data() { return global_data; }

    // ---- lifecycle (main thread) ----

    // Starts the background worker, then reset(). Runs once, from the first step.
    void init() override;
    // clear(), then new worlds, generators, texture pool, frame-rate box and
    // label and debug lines, and set_viewport with the renderer's viewport.
    virtual void reset();
    // Stops and drops every object, drops queued commands, drains the worker
    // and deletes worlds, generators, texture pool and loading screen.
    virtual void clear();
    // Here only reset(); the player's root scene builds the sub-scene.
    void change_subscene_from_name(const std::string& name) override;
    // Empties the restore-job pool and calls the sub-scene's init_end.
    virtual void init_end();

    // ---- frame step and events (main thread) ----

    void step() override;
    void touch_down(framework::Event_touch& event) override;
    void touch_move(framework::Event_touch& event) override;
    void touch_up(framework::Event_touch& event) override;
    void key_down(framework::Event_keyboard& event) override;
    void key_up(framework::Event_keyboard& event) override;

    // ---- viewport and device restore (main thread) ----

    // Fits the virtual screen width x height into the window (letter-boxed)
    // in the "default" viewport of both worlds. Zero size: 800 x 450, warned.
    // While a script host is registered its thread reads the script world
    // during its frame, so that world's viewport changes at the next sync.
    void set_viewport(unsigned int width, unsigned int height);
    void window_resize(int width, int height) override;
    // Clears every registered resource and rebuilds all on the worker; starts
    // a loading phase unless one runs.
    void restore() override;
    // Builds the device objects of the registered resources not yet restored;
    // starts a loading phase unless one runs.
    void restore_only_need();
    // Unless loading: a new loading screen, loading raised, ready lowered.
    // The player's sub-scene change starts its phase with this.
    void start_loading_phase();

    // ---- queues ----

    // Any thread; never waits for a running command (commands run without
    // the queue's lock). Sets the command's root scene and queues it;
    // commands run in arrival order. to_front = true puts it ahead of every
    // waiting command (it runs next). A script's speak is queued like any
    // other command (not to_front): an image set just before it must apply
    // first. Not null.
    void add_to_command_queue(const Command_pointer& command, bool to_front = false);
    // Waiting commands. Any thread.
    size_t get_command_queue_size();
    system::Mutex& get_command_queue_mutex() { return command_queue_mutex; }

    // Any thread: queue with get_job_queue().add_job(f); the frame step runs
    // the queue (a function may tear the scene down).
    system::Job_queue& get_job_queue() { return job_queue; }

    // Main thread: queue a touch record for the script world (at the front).
    void add_touch_event(const Event& event);
    // Script thread: the oldest queued record (from the back); false when none.
    bool take_touch_event(Event& event);
    // Hold get_touch_queue_mutex() while using the queue directly (the speak
    // window drops waiting records from the back).
    std::deque<Event>& get_touch_event_queue() { return touch_event_queue; }
    system::Mutex& get_touch_queue_mutex() { return touch_queue_mutex; }

    // ---- script frame hand-over ----

    // Any thread; see its class for which side calls what.
    Game_basic_frame_handover& get_frame_handover() { return frame_handover; }

    // ---- state (atomics: any thread reads) ----

    // A loading phase runs (touches and keys are dropped).
    bool is_loading() const { return loading.load(std::memory_order_acquire) != 0; }
    // The last frame step ended outside a loading phase; the script loader waits for it.
    bool is_ready() const { return ready.load(std::memory_order_acquire) != 0; }
    bool is_restore_pending() const { return restore_pending.load(std::memory_order_acquire) != 0; }
    // Worker thread (the download job) writes, the loading screen reads: 0 to 1.
    void set_job_progress(float progress) { job_progress.store(progress, std::memory_order_relaxed); }
    float get_job_progress() const { return job_progress.load(std::memory_order_relaxed); }
    // The project's screen size as last given to set_viewport; 0 before. Any thread.
    uint32_t get_virtual_screen_width() const { return virtual_screen_width.load(std::memory_order_relaxed); }
    uint32_t get_virtual_screen_height() const { return virtual_screen_height.load(std::memory_order_relaxed); }
    float get_virtual_screen_width_float() const { return static_cast<float>(get_virtual_screen_width()); }
    float get_virtual_screen_height_float() const { return static_cast<float>(get_virtual_screen_height()); }

    // ---- owned parts (pointers valid until the next reset/clear) ----

    // Main thread: stepped and drawn here.
    world::World_scene* get_first_world() { return first_world.get(); }
    world::World_object_generator* get_first_object_generator() { return first_object_generator.get(); }
    gui::GUI_generator* get_first_widget_generator() { return first_widget_generator.get(); }
    // Script thread steps, tests and feeds it; the main thread reads it only
    // in the hand-over's sync.
    world::World_scene* get_second_world() { return second_world.get(); }
    world::World_object_generator* get_second_object_generator() { return second_object_generator.get(); }
    gui::GUI_generator* get_second_widget_generator() { return second_widget_generator.get(); }
    // Any thread (the pool has its own lock).
    renderer::Texture_pool* get_texture_pool() { return texture_pool.get(); }
    // Any thread queues (add_job_to_queue); main thread polls (the frame step).
    system::Worker_channel& get_worker() { return worker; }
    // Main thread (the pools are not locked); their jobs run on the worker.
    system::Resource_reader_text_pool& get_resource_text_reader_pool() { return resource_text_reader_pool; }
    system::Local_file_reader_text_pool& get_local_text_reader_pool() { return local_text_reader_pool; }
    // The user log is written on the script thread and flushed here; its
    // handler locks. Any thread.
    Game_basic_log& get_user_log() { return user_log; }
    Game_basic_log& get_system_log() { return system_log; }
    // Main thread (the box's sprites live in the first world).
    world::World_scene::Reference& get_frame_rate_box() { return frame_rate_box; }
    // Empty when its texture failed.
    world::World_scene::Reference& get_frame_rate_label() { return frame_rate_label; }
    world::World_scene::Reference& get_debug_lines() { return debug_lines; }
    // Null outside a loading phase. Main thread.
    Loading_screen* get_loading_screen() { return loading_screen.get(); }
    // The installed sub-scene as the runtime sees it; null when none (or not
    // a runtime sub-scene). Main thread.
    Subscene* get_basic_subscene();
    // Main thread.
    Restore_job_pool& get_restore_job_pool() { return restore_job_pool; }
    uint32_t get_last_log_flush() const { return last_log_flush; }
    void set_last_log_flush(uint32_t tick) { last_log_flush = tick; }

    // Milliseconds of the window system's tick counter. Any thread.
    virtual uint32_t get_ticks();

protected:
    void log_init_failure(const char* name);
    void run_commands();
    // Runs `operation` on every registered object in name order, on a copy
    // of the registry; stops when the scene was torn down under the walk.
    void for_each_object(void (Object::*operation)());
    void step_objects();
    void sync_objects();
    static void fit_default_viewport(world::World_scene* scene, const world::World_viewport& fitted);
    void end_loading_phase();
    void flush_logs();
    void queue_restore_jobs(bool only_needed);
    // `name` is the public entry's name, for the log.
    void restore_resources(bool only_needed, const char* name);
    void release_finished_restore_jobs();
    void delete_worlds();
    void build_frame_rate_box();
    void build_debug_lines();
    void forward_touch(framework::Event_touch& event, int phase);

    // Destroyed by delete_worlds() in this order, the loading screen last
    // (clear()); never by the members' own destruction order.
    std::unique_ptr<world::World_scene> first_world;
    std::unique_ptr<world::World_object_generator> first_object_generator;
    std::unique_ptr<gui::GUI_generator> first_widget_generator;
    std::unique_ptr<world::World_scene> second_world;
    std::unique_ptr<world::World_object_generator> second_object_generator;
    std::unique_ptr<gui::GUI_generator> second_widget_generator;
    std::unique_ptr<renderer::Texture_pool> texture_pool;
    std::shared_ptr<Game_basic_start_value> start_value;
    HTTP_service_maker http_service_maker;
    Object_map object_map;
    std::deque<Command_pointer> command_queue;
    system::Worker_channel worker;
    Restore_job_pool restore_job_pool{16};
    std::vector<Restore_job_pool::Reference> restore_jobs;
    system::Resource_reader_text_pool resource_text_reader_pool;
    system::Local_file_reader_text_pool local_text_reader_pool;
    std::deque<Event> touch_event_queue;
    system::Mutex touch_queue_mutex;
    system::Job_queue job_queue;
    std::atomic<float> job_progress{0.0f};
    std::atomic<uint32_t> virtual_screen_width{0};
    std::atomic<uint32_t> virtual_screen_height{0};
    std::atomic<int32_t> loading{0};
    std::atomic<int32_t> ready{1};
    std::atomic<int32_t> restore_pending{0};
    Game_basic_frame_handover frame_handover;
    Game_basic_global_data global_data;
    Game_basic_log user_log;
    Game_basic_log system_log;
    uint32_t last_log_flush = 0;
    std::unique_ptr<Loading_screen> loading_screen;
    world::World_scene::Reference frame_rate_box;
    world::World_scene::Reference frame_rate_label;
    world::World_scene::Reference debug_lines;
    system::Mutex command_queue_mutex;
    system::Mutex registry_mutex;
    system::Limits limits;
    // Guarded by registry_mutex.
    std::shared_ptr<system::Memory_budget> memory_budget;
    // A fresh budget of script_memory_bytes; under registry_mutex.
    void renew_memory_budget();
    system::Mutex start_value_mutex;
    // Bumped by clear(): a walk over a snapshot stops when the scene was torn
    // down under it.
    uint32_t clear_count = 0;
    std::vector<Object_pointer> walk_objects;
    // The script world's "default" viewport waiting for the sync window.
    world::World_viewport pending_script_viewport;
    bool script_viewport_pending = false;
};

}  // namespace zlt::game_basic
