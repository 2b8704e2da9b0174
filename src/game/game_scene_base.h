#pragma once
#include <cstdint>
#include <string>

#include "framework/event_handler_base.h"
#include "game/game_subscene_base_template.h"

namespace zlt::renderer {
class Renderer_base;
}

namespace zlt::game {

// The root of a game as the main window drives it: owns one sub-scene at a
// time, forwards the window's events to it, steps it once per frame and
// replaces it by name. Main thread only.
class Game_scene_base : public framework::Event_handler_base {
public:
    Game_scene_base();
    // Deletes the sub-scene through set_subscene(nullptr).
    ~Game_scene_base() override;
    Game_scene_base(const Game_scene_base&) = delete;
    Game_scene_base& operator=(const Game_scene_base&) = delete;

    void set_main_window(framework::Main_window* window) override;

    // First call runs init(); then the sub-scene steps; then a pending name
    // is switched to, so a new sub-scene first steps in the next frame.
    void step() override;
    // Rebuilds every registered restorable resource on this thread.
    void restore() override;
    void save() override;
    void window_resize(int width, int height) override;
    void touch_down(framework::Event_touch& event) override;
    void touch_move(framework::Event_touch& event) override;
    void touch_up(framework::Event_touch& event) override;
    void key_down(framework::Event_keyboard& event) override;
    void key_up(framework::Event_keyboard& event) override;

    // Builds the sub-scene the name stands for; nothing here.
    virtual void change_subscene_from_name(const std::string& name);
    virtual void init();
    virtual void loading_step();

    // Deletes the current sub-scene and takes over `subscene` (may be null).
    // Needs the allocation monitor installed: it logs the counts.
    void set_subscene(Game_subscene_base* subscene);
    Game_subscene_base* get_subscene() const { return subscene; }

    // Read at the end of the next step; the creator writes the first one.
    void set_pending_subscene_name(const std::string& name) { pending_subscene_name = name; }
    const std::string& get_pending_subscene_name() const { return pending_subscene_name; }
    const std::string& get_current_subscene_name() const { return current_subscene_name; }
    bool is_init_pending() const { return init_pending != 0; }

    framework::Main_window* get_main_window() const { return main_window; }
    renderer::Renderer_base* get_renderer() const { return renderer; }

protected:
    framework::Main_window* main_window = nullptr;
    renderer::Renderer_base* renderer = nullptr;
    Game_subscene_base* subscene = nullptr;
    std::string pending_subscene_name;
    std::string current_subscene_name;
    int32_t init_pending = 1;
};

}  // namespace zlt::game
