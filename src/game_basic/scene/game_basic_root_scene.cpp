/*
 * Runs the game's frame and owns what it draws: two worlds with their generators, the texture
 * pool, the registry of named objects and the command queue. step shows the loading screen while
 * the worker has jobs; otherwise it runs commands, steps the objects, syncs the script side and
 * draws first_world. reset tears the scene down through clear and builds it anew; it may happen
 * inside a command or an object's step, which clear_count reveals to the loops there. Where the
 * queue's and the registry's locks are both held, command_queue_mutex comes first.
 */
#include "game_basic/scene/game_basic_root_scene.h"

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "framework/main_window/main_window_sdl.h"
#include "game_basic/scene/game_basic_loading_default_template.h"
#include "gui/gui_behavior_label_fps.h"
#include "gui/gui_generator.h"
#include "network/http_service.h"
#include "renderer/renderer_base.h"
#include "renderer/sprite/sprite_vertices.h"
#include "renderer/texture_pool.h"
#include "system/logger.h"
#include "system/logger_utility.h"
#include "world/world_object_utility.h"
#include "world/world_object_behavior_lines.h"
#include "world/world_object_generator.h"

namespace zlt::game_basic {

using system::Log_type;
using system::Logger;

namespace {

const char* const source_path = "game_basic/scene/game_basic_root_scene";
// An upper bound for one frame, so commands that keep queuing others cannot hold the frame for
// good.
const int commands_per_frame = 100000;
const uint32_t log_flush_interval = 1000;
const unsigned int fallback_width = 800;
const unsigned int fallback_height = 450;

void check(renderer::Renderer_base* device, const char* label, int line) {
    if (device != nullptr) device->check_error(label, source_path, line);
}

void sleep_ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

renderer::Renderer_base::Screen_size screen_size_of(renderer::Renderer_base* renderer) {
    return renderer != nullptr ? renderer->get_screen_size() : renderer::Renderer_base::Screen_size();
}

}  // namespace

Game_basic_root_scene::Game_basic_root_scene() { renew_memory_budget(); }

// Callers other than the constructor hold registry_mutex. The old budget lives on with whoever
// still holds a reference; the new one starts without its charges.
void Game_basic_root_scene::renew_memory_budget() {
    memory_budget = std::make_shared<system::Memory_budget>(limits.script_memory_bytes);
}

void Game_basic_root_scene::set_limits(const system::Limits& values) {
    std::lock_guard<system::Mutex> hold(registry_mutex);
    limits = values;
    renew_memory_budget();
    user_log.set_file_cap(limits.log_file_bytes);
    system_log.set_file_cap(limits.log_file_bytes);
    // Without a pool the value waits in limits until reset builds one. Order of locks:
    // registry_mutex, then the pool's.
    if (texture_pool) {
        std::lock_guard<system::Mutex> pool(texture_pool->lock);
        texture_pool->image_pixels = limits.image_pixels;
    }
}

std::shared_ptr<system::Memory_budget> Game_basic_root_scene::get_memory_budget() {
    // The reference is copied under the lock because clear and set_limits swap the pointer.
    std::lock_guard<system::Mutex> hold(registry_mutex);
    return memory_budget;
}

Game_basic_root_scene::~Game_basic_root_scene() { clear(); }

// ---- registry ----

void Game_basic_root_scene::log_init_failure(const char* name) {
    const std::string text = std::string("TValue::get_default_name() = ") + name + " cannot init. ";
    Logger::log(Log_type::Error, system::Logger_utility::debug_message(text.c_str(), source_path, 320));
}

std::unique_ptr<network::HTTP_service> Game_basic_root_scene::make_http_service() {
    if (!http_service_maker) return nullptr;
    return http_service_maker();
}

// The plain pointer is good while the object stays registered; a replacement under the same name
// or a clear may destroy it.
Game_basic_root_scene::Object* Game_basic_root_scene::find_object(const std::string& name) {
    std::lock_guard<system::Mutex> hold(registry_mutex);
    auto found = object_map.find(name);
    return found != object_map.end() ? found->second.get() : nullptr;
}

void Game_basic_root_scene::set_to_object_map(const std::string& name, const Object_pointer& object) {
    // Name and scene are set before others can find the object. A null object is allowed and
    // leaves an empty entry, which find_object reports as null.
    if (object) {
        object->default_name = name;
        object->root_scene = this;
    }
    Object_pointer replaced;
    {
        std::lock_guard<system::Mutex> hold(registry_mutex);
        Object_pointer& entry = object_map[name];
        replaced.swap(entry);
        entry = object;
    }
    // An earlier object goes outside the lock: its destructor may look others up.
}

Game_basic_root_scene::Object_map Game_basic_root_scene::get_object_map() {
    std::lock_guard<system::Mutex> hold(registry_mutex);
    // The copy shares ownership, so a caller can walk it without the lock while entries are
    // replaced.
    return object_map;
}

Game_basic_start_value* Game_basic_root_scene::get_start_value() {
    std::lock_guard<system::Mutex> hold(start_value_mutex);
    // Made on first use; the lock keeps two threads from making one each.
    if (!start_value) start_value = std::make_shared<Game_basic_start_value>();
    return start_value.get();
}

Game_basic_subscene_base* Game_basic_root_scene::get_basic_subscene() {
    // Null without a sub-scene and also for one of another type, so callers test the result.
    return dynamic_cast<Game_basic_subscene_base*>(subscene);
}

// ---- lifecycle ----

void Game_basic_root_scene::init() {
    const renderer::Renderer_base::Screen_size size = screen_size_of(renderer);
    Logger::log(Log_type::Info, "Game_basic_root_scene init screen size w = " + std::to_string(size.x) +
                                    ", h = " + std::to_string(size.y));
    // A worker that failed to start is left stopped; clear() copes with that.
    worker.init(0, 1024);
    // Comes after worker.init, since reset begins with clear, which asks the worker whether it is
    // idle.
    reset();
}

void Game_basic_root_scene::reset() {
    clear();
    first_world = std::make_unique<world::World_scene>();
    first_object_generator = std::make_unique<world::World_object_generator>();
    first_widget_generator = std::make_unique<gui::GUI_generator>();
    second_world = std::make_unique<world::World_scene>();
    second_object_generator = std::make_unique<world::World_object_generator>();
    second_widget_generator = std::make_unique<gui::GUI_generator>();
    texture_pool = std::make_unique<renderer::Texture_pool>();

    first_world->init(renderer);
    // Set before the two build helpers below, which take layers from the top: 1024 - 1 = 1023 for
    // the frame-rate box and 1022 for the debug lines.
    first_world->max_layer_order = 1024;
    first_object_generator->scene = first_world.get();
    first_widget_generator->scene = first_world.get();
    first_widget_generator->generator = first_object_generator.get();
    first_widget_generator->window = main_window;
    second_world->init(renderer);
    second_world->max_layer_order = 1024;
    second_object_generator->scene = second_world.get();
    second_widget_generator->scene = second_world.get();
    second_widget_generator->generator = second_object_generator.get();
    second_widget_generator->window = main_window;
    texture_pool->renderer = renderer;
    texture_pool->image_pixels = limits.image_pixels;

    build_frame_rate_box();
    build_debug_lines();

    const graphics::Rect<uint32_t> viewport =
        renderer != nullptr ? renderer->get_viewport() : graphics::Rect<uint32_t>();
    // Without a renderer this passes 0 by 0, and set_viewport falls back to 800 by 450.
    set_viewport(viewport.width, viewport.height);
}

// reset() places the box through set_viewport right after.
void Game_basic_root_scene::build_frame_rate_box() {
    // The box reaches from its origin to x 300 and y -80, so moving the origin places one corner.
    frame_rate_box = first_object_generator->new_item_box_sprite_color(
        graphics::Rect<float>(0.0f, -80.0f, 300.0f, 80.0f), graphics::Color<unsigned char>(0, 0, 0, 127));
    if (!frame_rate_box.is_available()) return;
    first_world->default_space->root->add_child(frame_rate_box);

    world::World_scene::World_object tpl;
    world::World_scene::Reference label = first_world->new_item(tpl);
    boost::shared_ptr<gui::GUI_behavior_label_fps> behavior(new gui::GUI_behavior_label_fps());
    behavior->last_update_time = get_ticks();
    behavior->frame_count = 0;
    label->value.set_behavior(behavior);
    if (behavior->init_texture(renderer, main_window, graphics::Rect<int>(0, -80, 300, 80))) {
        frame_rate_label = label;
        frame_rate_box->add_child(label);
    } else {
        // Not yet a child of the box, so the label is given back here; the box stays without one.
        label.release();
        frame_rate_label = world::World_scene::Reference();
    }
    frame_rate_box->value.transform_2d_reference->value.set_layer_order_with_children(first_world->max_layer_order - 1);
}

void Game_basic_root_scene::build_debug_lines() {
    renderer::Sprite sprite;
    sprite.primitive_type = renderer::Renderer_primitive_type::lines;
    sprite.color = graphics::Color<unsigned char>(255, 255, 255, 255);
    sprite.visible = 1;
    sprite.vertices.reset(new renderer::Sprite_vertices());
    world::World_scene::World_object tpl;
    tpl.set_sprite_reference(first_world->sprite_renderer.add_sprite(sprite));
    debug_lines = first_world->new_item(tpl);
    boost::shared_ptr<world::World_object_behavior_lines> behavior(new world::World_object_behavior_lines());
    debug_lines->value.set_behavior(behavior);
    // The slot is a plain pointer to a behaviour that the world's object keeps alive, so it has to
    // be emptied when that world goes; delete_worlds does so.
    world::World_object_behavior_lines::get_instance_place() = behavior.get();
    debug_lines->value.transform_2d_reference->value.set_layer_order_with_children(first_world->max_layer_order - 2);
    first_world->default_space->root->add_child(debug_lines);
}

void Game_basic_root_scene::clear() {
    // No lock is held while the objects stop or the worker drains: a
    // stopping script host waits for its thread, which may be queuing a
    // command or looking an object up at that moment.
    ++clear_count;
    // Shared references keep the objects alive while they are stopped without the lock.
    std::vector<Object_pointer> objects;
    {
        std::lock_guard<system::Mutex> hold_registry(registry_mutex);
        for (auto& entry : object_map) objects.push_back(entry.second);
    }
    for (auto& object : objects)
        if (object) object->stop();
    Object_map dropped;
    {
        std::lock_guard<system::Mutex> hold(command_queue_mutex);
        std::lock_guard<system::Mutex> hold_registry(registry_mutex);
        // Swapped out under the locks and destroyed after them, so a destructor that waits for
        // another thread cannot block that thread on these locks.
        dropped.swap(object_map);
        command_queue.clear();
    }
    dropped.clear();
    objects.clear();
    {
        // The next project starts with the whole budget; what the last one
        // still holds somewhere stays charged to its own.
        std::lock_guard<system::Mutex> hold_registry(registry_mutex);
        renew_memory_budget();
    }
    // A worker that never started runs nothing: its queue cannot drain.
    while (!worker.is_idle()) {
        worker.poll();
        if (worker.started == 0) break;
        sleep_ms();
    }
    {
        // Completions may have queued commands for the scene that goes now.
        std::lock_guard<system::Mutex> hold(command_queue_mutex);
        command_queue.clear();
    }
    // Comes after the drain: a job still marked as queued would keep its slot.
    release_finished_restore_jobs();
    delete_worlds();
    loading_screen.reset();
}

void Game_basic_root_scene::delete_worlds() {
    // The debug-line slot would point into the world's freed behaviour.
    world::World_object_behavior_lines*& lines = world::World_object_behavior_lines::get_instance_place();
    // Compared first, so a slot that another behaviour has taken over is left alone.
    if (lines != nullptr && debug_lines.is_available() && lines == debug_lines->value.behavior.get()) lines = nullptr;
    frame_rate_box = world::World_scene::Reference();
    frame_rate_label = world::World_scene::Reference();
    debug_lines = world::World_scene::Reference();
    // The order matters: a world's objects go before the generators that
    // built them, and the textures they draw go last.
    first_world.reset();
    first_object_generator.reset();
    first_widget_generator.reset();
    second_world.reset();
    // The waiting viewport was meant for the world just freed.
    script_viewport_pending = false;
    second_object_generator.reset();
    second_widget_generator.reset();
    texture_pool.reset();
}

void Game_basic_root_scene::change_subscene_from_name(const std::string& name) {
    (void)name;
    reset();
}

void Game_basic_root_scene::init_end() {
    release_finished_restore_jobs();
    if (Subscene* current = get_basic_subscene()) current->init_end();
}

// ---- frame step ----

uint32_t Game_basic_root_scene::get_ticks() { return framework::Main_window::get_ticks(); }

void Game_basic_root_scene::step() {
    if (init_pending != 0) {
        init();
        init_pending = 0;
    }
    check(renderer, "??? world_scene->get_renderer()->clear() pre", 908);
    renderer::Renderer_base* drawn = first_world != nullptr ? first_world->renderer : renderer;
    if (drawn != nullptr) drawn->clear();
    check(renderer, "??? world_scene->get_renderer()->clear() post", 914);

    // The loading screen's frames need not wait for the window: the loading
    // goes on at the pace of its own work.
    const bool loading_frame = !worker.is_idle();
    if (drawn != nullptr) drawn->set_frames_droppable(loading_frame);
    // With jobs on the worker neither commands nor objects run here; what is queued meanwhile
    // waits for a frame that finds the worker idle.
    if (loading_frame) {
        loading_step();
        if (loading_screen != nullptr) loading_screen->step();
    } else {
        // The order carries changes through in one frame: commands alter the scene, the objects
        // step, the sync brings the script side over, and first_world is stepped and drawn from
        // that.
        run_commands();
        step_objects();
        check(renderer, "??? i->second->sync() pre", 971);
        sync_objects();
        check(renderer, "??? world_scene->step pre", 1017);
        // Tested here again, since a command may have cleared the scene.
        if (first_world != nullptr) first_world->step();
        check(renderer, "??? world_scene->render_doing() pre", 1027);
        if (first_world != nullptr) first_world->render_doing_viewport(first_world->default_viewport);
        check(renderer, "??? i->second->sync() post", 1038);
        game::Game_scene_base::step();
    }

    if (is_loading()) end_loading_phase();
    // Read again, as end_loading_phase may just have lowered the flag; the scene is then ready in
    // this same frame.
    if (!is_loading()) ready.store(1, std::memory_order_release);

    worker.poll();
    // A resize raises the flag and no more, so three of them during one loading lead to a single
    // restore once the worker is idle.
    if (is_restore_pending() && worker.is_idle()) {
        restore();
        restore_pending.store(0, std::memory_order_release);
    }
    job_queue.step();
    flush_logs();
    check(renderer, "??? Game_basic_root_scene::step() end", 1124);
}

void Game_basic_root_scene::run_commands() {
    // A command runs without the queue's lock, so a thread that queues is
    // never held by it: a command that resets the scene waits for the script
    // thread to stop, and that thread may be queuing right then.
    for (int i = 0; i < commands_per_frame; ++i) {
        Command_pointer command;
        {
            std::lock_guard<system::Mutex> hold(command_queue_mutex);
            if (command_queue.empty()) return;
            // Looked at but not removed: the command leaves the queue after run reports that it is
            // done.
            command = command_queue.back();
        }
        const uint32_t clears = clear_count;
        const bool done = command->run();
        // A reset inside run emptied the queue.
        if (clear_count != clears) return;
        // An unfinished command stays queued and is run again next frame, ahead of those queued
        // normally after it.
        if (!done) return;
        std::lock_guard<system::Mutex> hold(command_queue_mutex);
        // Commands queued meanwhile may sit on either side of it.
        for (auto it = command_queue.rbegin(); it != command_queue.rend(); ++it) {
            if (*it == command) {
                // A reverse iterator's base() lies one element further on, so next(it).base() is
                // the forward iterator to the element that it refers to.
                command_queue.erase(std::next(it).base());
                break;
            }
        }
    }
}

void Game_basic_root_scene::for_each_object(void (Object::*operation)()) {
    // walk_objects is one member reused from walk to walk, so an operation must not start another
    // walk. It holds references, which keep an object alive even if it is unregistered during its
    // own call.
    walk_objects.clear();
    {
        std::lock_guard<system::Mutex> hold(registry_mutex);
        for (auto& entry : object_map) walk_objects.push_back(entry.second);
    }
    const uint32_t clears = clear_count;
    for (auto& object : walk_objects) {
        // After a clear inside an operation the rest of the list belongs to the scene that is
        // gone.
        if (clear_count != clears) break;
        if (object) ((*object).*operation)();
    }
    // Emptied now, so that an object removed later is not kept alive until the next walk.
    walk_objects.clear();
}

void Game_basic_root_scene::step_objects() { for_each_object(&Object::step); }

void Game_basic_root_scene::sync_objects() {
    {
        std::lock_guard<system::Mutex> hold(frame_handover.get_sync_mutex());
        // No frame in time: nothing is read and the drawn state stays as last synced; a later
        // drawn frame picks the script frame up.
        if (!frame_handover.wait_for_frame()) return;
        if (script_viewport_pending) {
            // second_world belongs to the script side, so its viewport is changed here, while the
            // worker waits.
            fit_default_viewport(second_world.get(), pending_script_viewport);
            script_viewport_pending = false;
        }
        for_each_object(&Object::sync);
        // Last under the lock: from here on the worker may run its next frame, so the script side
        // must not be read any more.
        frame_handover.release_frame();
    }
    // The drawn world alone, so the script thread need not wait for it.
    if (first_world != nullptr) first_world->reset_tree_order();
}

void Game_basic_root_scene::end_loading_phase() {
    if (!worker.is_idle()) return;
    Subscene* current = get_basic_subscene();
    // An idle worker is not enough: the sub-scene may still report that it is loading.
    if (current != nullptr && current->is_loading()) return;
    // Lowered before init_end, so that loading started from there opens a new phase;
    // start_loading_phase returns at once while the flag is up.
    loading.store(0, std::memory_order_release);
    loading_screen.reset();
    init_end();
}

void Game_basic_root_scene::flush_logs() {
    const uint32_t now = get_ticks();
    // The unsigned difference survives a wrap of the counter: from 4294967000 to 800 it is 1096,
    // above 1000, so the logs are flushed.
    if (static_cast<uint32_t>(now - last_log_flush) <= log_flush_interval) return;
    user_log.handler.flush();
    Logger::flush();
    last_log_flush = now;
}

// ---- queues ----

void Game_basic_root_scene::add_to_command_queue(const Command_pointer& command, bool to_front) {
    if (!command) return;
    std::lock_guard<system::Mutex> hold(command_queue_mutex);
    // Queuing A, then B, then C with to_front gives B, A, C from front to back: C runs first, then
    // A, then B.
    command->root_scene = this;
    // The frame step takes from the back.
    if (to_front)
        command_queue.push_back(command);
    else
        command_queue.push_front(command);
}

size_t Game_basic_root_scene::get_command_queue_size() {
    std::lock_guard<system::Mutex> hold(command_queue_mutex);
    return command_queue.size();
}

void Game_basic_root_scene::add_touch_event(const Event& event) {
    std::lock_guard<system::Mutex> hold(touch_queue_mutex);
    // Newest in front, oldest taken from the back, so touches come out in the order they went in.
    touch_event_queue.push_front(event);
}

bool Game_basic_root_scene::take_touch_event(Event& event) {
    std::lock_guard<system::Mutex> hold(touch_queue_mutex);
    // On an empty queue event is left as it was.
    if (touch_event_queue.empty()) return false;
    event = touch_event_queue.back();
    touch_event_queue.pop_back();
    return true;
}

// ---- events ----

namespace {

bool text_input_shown(framework::Main_window* window) {
    return window != nullptr && window->text_input.shown.load() != 0;
}

}  // namespace

void Game_basic_root_scene::forward_touch(framework::Event_touch& event, int phase) {
    // During loading, and while text input is shown, a touch reaches neither the queue nor the
    // base scene.
    if (is_loading() || text_input_shown(main_window)) return;
    // A touch goes two ways: a copy waits in the queue for take_touch_event, and the base scene
    // gets the event at once. Unless both worlds exist, the queue gets nothing.
    if (first_world != nullptr && second_world != nullptr) {
        Event record;
        record.kind = event.kind;
        record.touch = event;
        add_touch_event(record);
    }
    switch (phase) {
        case framework::Event_touch::Phase::Down:
            game::Game_scene_base::touch_down(event);
            break;
        case framework::Event_touch::Phase::Move:
            game::Game_scene_base::touch_move(event);
            break;
        // A phase other than Down and Move is handled as Up.
        default:
            game::Game_scene_base::touch_up(event);
            break;
    }
}

void Game_basic_root_scene::touch_down(framework::Event_touch& event) {
    forward_touch(event, framework::Event_touch::Phase::Down);
}

void Game_basic_root_scene::touch_move(framework::Event_touch& event) {
    forward_touch(event, framework::Event_touch::Phase::Move);
}

void Game_basic_root_scene::touch_up(framework::Event_touch& event) {
    forward_touch(event, framework::Event_touch::Phase::Up);
}

void Game_basic_root_scene::key_down(framework::Event_keyboard& event) {
    if (is_loading() || text_input_shown(main_window)) return;
    game::Game_scene_base::key_down(event);
}

void Game_basic_root_scene::key_up(framework::Event_keyboard& event) {
    if (is_loading() || text_input_shown(main_window)) return;
    game::Game_scene_base::key_up(event);
}

// ---- viewport and restore ----

void Game_basic_root_scene::set_viewport(unsigned int width, unsigned int height) {
    // A size from a project's JSON can be 0 or negative (wrapped): the
    // quotients below would turn into inf or NaN.
    if (width == 0 || height == 0 || width > static_cast<unsigned int>(INT_MAX) ||
        height > static_cast<unsigned int>(INT_MAX)) {
        Logger::log(Log_type::Warn, "Game_basic_root_scene::set_viewport invalid size " + std::to_string(width) + ", " +
                                        std::to_string(height) + ", using " + std::to_string(fallback_width) + ", " +
                                        std::to_string(fallback_height));
        // Both sides are replaced even if just one is bad: 640 by 0 becomes 800 by 450. A wrapped
        // -1 is 4294967295 and fails the INT_MAX test.
        width = fallback_width;
        height = fallback_height;
    }
    // Kept for window_resize, which fits the same logical size into the new window.
    virtual_screen_width.store(width, std::memory_order_relaxed);
    virtual_screen_height.store(height, std::memory_order_relaxed);

    const renderer::Renderer_base::Screen_size screen = screen_size_of(renderer);
    const uint32_t W = screen.x;
    const uint32_t H = screen.y;
    const float a = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    Logger::log(Log_type::Info, "Game_basic_root_scene::set_viewport " + std::to_string(width) + ", " +
                                    std::to_string(height) + ", " + std::to_string(W) + ", " + std::to_string(H));
    uint32_t w = 0;
    uint32_t h = 0;
    // A window without height fits nothing: take the second branch (0 x 0).
    const bool wider = H != 0 && a > static_cast<float>(static_cast<double>(W) / static_cast<double>(H));
    // The wanted shape is wider than the window: the width is filled and the rest is split above
    // and below. For 800 by 450 in a window of 1024 by 768, a is 1.778 against 1.333, so w = 1024,
    // h = 576 and y0 = (768 - 576) / 2 = 96.
    if (wider) {
        w = W;
        h = static_cast<uint32_t>(static_cast<double>(W) / static_cast<double>(a) + 0.5);
    } else {
        // Here the height is filled: 800 by 450 in a window of 1000 by 450 gives w = 800 and x0 =
        // 100.
        h = H;
        w = static_cast<uint32_t>(static_cast<double>(a) * static_cast<double>(H) + 0.5);
    }
    // A rounded side can exceed the window by a pixel only in theory; keep
    // the offsets from wrapping.
    if (w > W) w = W;
    if (h > H) h = H;
    const uint32_t x0 = (W - w) / 2;
    const uint32_t y0 = (H - h) / 2;

    if (renderer != nullptr) {
        renderer->set_clear_color(graphics::Color<float>(0.0f, 0.0f, 0.0f, 1.0f));
        renderer->clear();
    }
    world::World_viewport fitted;
    fitted.x = x0;
    fitted.y = y0;
    fitted.width = w;
    fitted.height = h;
    for (float& element : fitted.view_matrix.m) element = 0.0f;
    // Scale from logical units to window pixels: 800 by 450 fitted to 1024 by 576 gives 1024 / 800
    // = 1.28 and 576 / 450 = 1.28.
    fitted.view_matrix.m[0] = static_cast<float>(w) / static_cast<float>(width);
    fitted.view_matrix.m[5] = static_cast<float>(h) / static_cast<float>(height);
    fitted.view_matrix.m[10] = 1.0f;
    fitted.view_matrix.m[15] = 1.0f;
    fitted.logical_width = width;
    fitted.logical_height = height;
    fit_default_viewport(first_world.get(), fitted);
    // With an object named "mruby" registered, the script thread may be using second_world, so the
    // viewport is parked until sync_objects has a handed-over frame. A later call overwrites a
    // parked one.
    if (second_world != nullptr && find_object("mruby") != nullptr) {
        pending_script_viewport = fitted;
        script_viewport_pending = true;
    } else {
        fit_default_viewport(second_world.get(), fitted);
        script_viewport_pending = false;
    }

    if (!frame_rate_box.is_available()) return;
    geometry::Transform_2d& t = frame_rate_box->value.transform_2d_reference->value;
    // Puts the origin 10 units inside the corner: 800 by 450 gives x = -390 and y = 215.
    t.x = 10.0f - static_cast<float>(width) / 2.0f;
    t.y = static_cast<float>(height) / 2.0f - 10.0f;
    t.z = 0.0f;
    if (t.matrix_dirty == 0) t.change();
    // Leaves the box hidden, after a resize too.
    world::World_object_utility::set_visible_all_children(frame_rate_box, 0);
}

void Game_basic_root_scene::fit_default_viewport(world::World_scene* scene, const world::World_viewport& fitted) {
    if (scene == nullptr) return;
    auto found = scene->viewports.find("default");
    if (found == scene->viewports.end()) return;
    world::World_viewport& viewport = found->second;
    // Copied field by field into the entry the map holds, so anything else in that viewport keeps
    // its value.
    viewport.x = fitted.x;
    viewport.y = fitted.y;
    viewport.width = fitted.width;
    viewport.height = fitted.height;
    viewport.view_matrix = fitted.view_matrix;
    viewport.logical_width = fitted.logical_width;
    viewport.logical_height = fitted.logical_height;
}

void Game_basic_root_scene::window_resize(int width, int height) {
    if (renderer != nullptr) {
        renderer->on_resize();
        // A negative size would wrap to a huge unsigned value, so it becomes 0.
        renderer->set_viewport(graphics::Rect<uint32_t>(0, 0, static_cast<uint32_t>(width > 0 ? width : 0),
                                                        static_cast<uint32_t>(height > 0 ? height : 0)));
    }
    // The resources are not rebuilt here; step does that once the worker is idle.
    restore_pending.store(1, std::memory_order_release);
    if (first_world != nullptr && second_world != nullptr)
        set_viewport(get_virtual_screen_width(), get_virtual_screen_height());
    game::Game_scene_base::window_resize(width, height);
}

void Game_basic_root_scene::release_finished_restore_jobs() {
    // A job the worker still holds keeps its slot until its on_end has run.
    size_t kept = 0;
    // Compacts the list in place: with queued at 0, 1, 0, 1 the second and fourth entries move to
    // places 0 and 1 and the list shrinks to 2. kept never passes i, so no unread entry is
    // overwritten.
    for (size_t i = 0; i < restore_jobs.size(); ++i) {
        Restore_job_pool::Reference& job = restore_jobs[i];
        if (!job.is_available()) continue;
        if (job->queued != 0) {
            restore_jobs[kept++] = job;
            continue;
        }
        job.release();
    }
    restore_jobs.resize(kept);
}

void Game_basic_root_scene::queue_restore_jobs(bool only_needed) {
    release_finished_restore_jobs();
    if (renderer == nullptr) return;
    renderer::Renderer_resources& registry = renderer->get_renderer_resources();
    // The script worker may register textures meanwhile.
    std::lock_guard<system::Mutex> hold(registry.lock);
    // Clearing is a pass of its own before the first job is queued, so no resource is cleared
    // after its job has started.
    if (!only_needed)
        for (system::Restorable* resource : registry.resources) resource->clear();
    for (system::Restorable* resource : registry.resources) {
        if (only_needed && resource->restored != 0) continue;
        Restore_job_pool::Reference job = restore_job_pool.new_item();
        job->target = resource;
        job->registry = &registry;
        // Raised before the worker gets the job; at 0, release_finished_restore_jobs would free a
        // slot that is still in use.
        job->queued = 1;
        restore_jobs.push_back(job);
        worker.add_job_to_queue(job.item);
    }
}

void Game_basic_root_scene::restore() { restore_resources(false, "restore"); }

void Game_basic_root_scene::restore_only_need() { restore_resources(true, "restore_only_need"); }

void Game_basic_root_scene::restore_resources(bool only_needed, const char* name) {
    const std::string prefix = std::string("Game_basic_root_scene ") + name;
    Logger::log(Log_type::Info, prefix);
    queue_restore_jobs(only_needed);
    const renderer::Renderer_base::Screen_size size = screen_size_of(renderer);
    Logger::log(Log_type::Info,
                prefix + " screen size w = " + std::to_string(size.x) + ", h = " + std::to_string(size.y));
    // Started even if no job was queued; with the sub-scene idle as well, the phase then ends at
    // the next check in step, and init_end still runs.
    start_loading_phase();
}

void Game_basic_root_scene::start_loading_phase() {
    // A restore during loading joins the phase already running: its screen stays, and init_end
    // follows once for both.
    if (is_loading()) return;
    loading_screen.reset();
    loading_screen = std::make_unique<Loading_screen>();
    loading_screen->init(this);
    loading.store(1, std::memory_order_release);
    ready.store(0, std::memory_order_release);
}

}  // namespace zlt::game_basic
