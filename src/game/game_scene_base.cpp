/*
 * Passes window events and frame steps on to the current sub-scene and drops them while there is
 * none. A switch takes two stages: a name is stored first, and step() later hands it to
 * change_subscene_from_name(), the hook where a derived scene builds the new sub-scene and
 * installs it through set_subscene(). Restoring resources bypasses the sub-scene and works on the
 * renderer's own list.
 */
#include "game/game_scene_base.h"

#include <mutex>

#include "framework/main_window/main_window_sdl.h"
#include "renderer/renderer_base.h"
#include "system/allocation_monitor.h"
#include "system/logger.h"

namespace zlt::game {

using system::Log_type;
using system::Logger;

Game_scene_base::Game_scene_base() {}

Game_scene_base::~Game_scene_base() { set_subscene(nullptr); }

void Game_scene_base::set_main_window(framework::Main_window* window) {
    main_window = window;
    // The renderer is a member of the window, so this pointer is valid only as long as the window
    // is.
    renderer = window ? &window->renderer : nullptr;
}

void Game_scene_base::step() {
    if (init_pending) {
        init();
        // Cleared here as well as in init(), since an override of init() need not call this one.
        init_pending = 0;
    }
    if (subscene) subscene->step();
    if (!pending_subscene_name.empty()) {
        current_subscene_name = pending_subscene_name;
        // Emptied before the switch, so a name set while the new sub-scene is being built survives
        // and is taken in the next step.
        pending_subscene_name.clear();
        Logger::log(Log_type::Debug, "current_subscene_name " + current_subscene_name);
        change_subscene_from_name(current_subscene_name);
    }
}

void Game_scene_base::restore() {
    Logger::log(Log_type::Info, "Game_scene_base restore");
    if (!renderer) return;
    auto& resources = renderer->get_renderer_resources();
    // Each pass ends before the next begins: a resource may read data that
    // another one dropped in clear.
    std::lock_guard<system::Mutex> guard(resources.lock);
    for (auto* resource : resources.resources) resource->clear();
    for (auto* resource : resources.resources) resource->restore_data();
    for (auto* resource : resources.resources) resource->restore_device();
}

void Game_scene_base::save() {
    if (subscene) subscene->save();
}

void Game_scene_base::window_resize(int width, int height) {
    if (subscene) subscene->window_resize(width, height);
}

void Game_scene_base::touch_down(framework::Event_touch& event) {
    if (subscene) subscene->touch_down(event);
}

void Game_scene_base::touch_move(framework::Event_touch& event) {
    if (subscene) subscene->touch_move(event);
}

void Game_scene_base::touch_up(framework::Event_touch& event) {
    if (subscene) subscene->touch_up(event);
}

void Game_scene_base::key_down(framework::Event_keyboard& event) {
    if (subscene) subscene->key_down(event);
}

void Game_scene_base::key_up(framework::Event_keyboard& event) {
    if (subscene) subscene->key_up(event);
}

void Game_scene_base::change_subscene_from_name(const std::string&) {}

void Game_scene_base::init() {
    if (subscene) subscene->init();
    init_pending = 0;
}

void Game_scene_base::loading_step() {
    if (subscene) subscene->loading_step();
}

void Game_scene_base::set_subscene(Game_subscene_base* next) {
    Logger::log(Log_type::Info, "set_subscene start");
    // The old sub-scene goes before the new one is stored, so `next` must not be the current one.
    if (subscene) {
        delete subscene;
        subscene = nullptr;
    }
    if (auto* monitor = system::Allocation_monitor::get_instance_pointer()) monitor->print_new_delete_count();
    subscene = next;
    // Set only now, so the sub-scene's constructor cannot use its owner.
    if (subscene) subscene->owner_scene = this;
    Logger::log(Log_type::Info, "set_subscene end");
}

}  // namespace zlt::game
