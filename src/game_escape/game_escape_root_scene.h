#pragma once
#include <cstdint>
#include <string>

#include "framework/main_window/main_window_rotation.h"
#include "game_escape/game_escape_settings.h"
#include "game_basic/scene/game_basic_root_scene.h"

namespace zlt::game_escape {

// The player's root scene: the runtime's root scene that names and rotates
// the game's two logs when it starts, builds the sub-scene a name stands for
// and shows the loading screen whenever it switches. Main thread.
class Game_escape_root_scene : public game_basic::Game_basic_root_scene {
public:
    ~Game_escape_root_scene() override;

    // The logs (user log: log/log_user_0..9.txt; system log: log/log.txt,
    // which also takes every engine line), then the runtime's init.
    void init() override;
    // Resets, builds the sub-scene ("game_play": the project player,
    // "loading_test": the built-in test stage) and
    // starts a loading phase. Deletes the old sub-scene during the call: a
    // sub-scene that calls it returns at once without touching itself.
    // Other names build nothing (Warn).
    void change_subscene_from_name(const std::string& name) override;

    // The orientation the window was last fitted to: the main window's, which
    // outlives every sub-scene; a scene without a window keeps its own.
    framework::Main_window_rotation& get_rotation();
    // Makes the window's drawable area width x height and sets the caption.
    // False (logged by the caller) when there is no window to fit.
    virtual bool fit_window(uint32_t width, uint32_t height);

    // The settings the program read at start-up; every project player takes
    // its service and bounds from them, and the scene its limits.
    void set_settings(const Game_escape_settings& given) {
        settings = given;
        set_limits(given.limits);
    }
    const Game_escape_settings& get_settings() const { return settings; }

private:
    framework::Main_window_rotation own_rotation;
    Game_escape_settings settings;
};

}  // namespace zlt::game_escape
