#pragma once
#include <cstdint>
#include <string>

#include "framework/event_touch.h"
#include "game_basic/game_basic_object_base_template.h"
#include "graphics/color.h"
#include "gui/gui_behavior_message_window.h"
#include "world/world_scene.h"

namespace zlt::game_basic {

// The message window in which a game speaks to the player. It exists twice
// with one layout: drawn in the first world, and touched in the second
// (script) world, whose visibility is the window's state; every sync the
// drawn copy takes it over.
//
// Threads: init, sync, request_show and is_showing run on the main thread;
// the touch copy belongs to the script thread, so the main thread changes
// it only inside sync, while the script thread waits with its finished frame.
class Game_basic_object_speak_window : public Game_basic_object_base {
public:
    using Reference = world::World_scene::Reference;

    // The windows' behaviour. The touch copy's closes a shown window on a tap
    // (script thread); both swallow every touch that reaches them.
    class Behavior : public gui::GUI_behavior_message_window {
    public:
        void on_touch_down(framework::Event_touch& touch) override;
        void on_touch_move(framework::Event_touch& touch) override;
        void on_touch_up(framework::Event_touch& touch) override;

        Game_basic_object_speak_window* speak_window = nullptr;
    };

    static const char* get_default_name() { return "speak_window"; }

    ~Game_basic_object_speak_window() override;
    // Builds both windows, hidden, for the root scene's virtual screen.
    // False (logged) when the scene has no worlds.
    bool init() override;
    void step() override;
    // Shows a requested window, then gives the drawn copy the touch copy's
    // visibility and touch areas.
    void sync() override;
    // The touch copy's sprites and touch areas. Script thread, or the main
    // thread while the script thread is not running (sync, init).
    void set_visible(int visible);

    // Main thread: puts `text` on the drawn window and has the next sync show it.
    void request_show(const std::string& text);
    // Main thread: a shown window, or one that the next sync shows.
    bool is_showing() const;
    // Script thread: the touch copy shows, so the player has not closed the
    // message yet. The drawn copy follows it only at the next sync.
    bool is_touch_copy_shown() const;
    // The visible flag of the first sprite in the subtree of `root`, pre-order; 0 when none.
    static int get_first_sprite_visible(const Reference& root);
    // The message-window behaviour of a window object; null when it has none.
    static gui::GUI_behavior_message_window* get_window_behavior(const Reference& window);

    Reference drawn_window;
    Reference touch_window;
    float window_x = 0.0f, window_y = 0.0f;
    float window_width = 0.0f, window_height = 0.0f;
    graphics::Color<unsigned char> text_color{255, 255, 255, 255};
    uint32_t font_size = 32;
    // Main thread only.
    int32_t show_requested = 0;
    // Main thread only: the touch copy's visibility at the last sync.
    int32_t shown = 0;
};

}  // namespace zlt::game_basic
