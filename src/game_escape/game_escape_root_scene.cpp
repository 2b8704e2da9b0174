/*
 * Gives the log system its file names, swaps sub-scenes by name and passes window fitting on to
 * the main window. A switch runs in a fixed order: reset, build, install, init, then the loading
 * phase. Both window calls also work without a window: the rotation falls back to a member of the
 * scene, and fitting fails with an error set.
 */
#include "game_escape/game_escape_root_scene.h"

#include <cstdint>
#include <string>

#include "framework/main_window/main_window_sdl.h"
#include "game_escape/sub_scene/game_escape_subscene_game_player_template.h"
#include "game_escape/sub_scene/game_escape_subscene_loading_test_template.h"
#include "system/logger.h"

namespace zlt::game_escape {

using system::Log_type;
using system::Logger;

namespace {

const int user_log_files = 10;

}  // namespace

// Runs while own_rotation and settings still exist; from the base's destructor it would run after
// they are gone.
Game_escape_root_scene::~Game_escape_root_scene() { clear(); }

void Game_escape_root_scene::init() {
    Logger::log(Log_type::Debug, "Game_escape_root_scene init() start");
    // The loop below appends, so without this a second init would list the ten files twice.
    user_log.file_names.clear();
    for (int i = 0; i < user_log_files; ++i) user_log.file_names.push_back("log/log_user_" + std::to_string(i) + ".txt");
    user_log.attach_to_logger = 0;
    user_log.rotate();
    system_log.file_names.assign(1, "log/log.txt");
    system_log.attach_to_logger = 1;
    system_log.rotate();
    game_basic::Game_basic_root_scene::init();
    Logger::log(Log_type::Debug, "Game_escape_root_scene init() end");
}

void Game_escape_root_scene::change_subscene_from_name(const std::string& name) {
    reset();
    game::Game_subscene_base* made = nullptr;
    if (name == "game_play")
        made = new Game_escape_subscene_game_player();
    else if (name == "loading_test")
        made = new Game_escape_subscene_loading_test();
    else
        Logger::log(Log_type::Warn, "Game_escape_root_scene: no sub-scene is named " + name);
    // An unknown name arrives here as null, after reset() has already run, so the null check below
    // has to guard init.
    set_subscene(made);
    Logger::log(Log_type::Debug, "Game_basic_root_scene post_change_subscene() start " +
                                     std::to_string(reinterpret_cast<uintptr_t>(subscene)));
    if (subscene != nullptr) {
        subscene->debug_print();
        subscene->init();
    }
    start_loading_phase();
}

framework::Main_window_rotation& Game_escape_root_scene::get_rotation() {
    // Chosen anew on each call: a reference taken while there was no window goes on naming
    // own_rotation.
    return main_window != nullptr ? main_window->rotation : own_rotation;
}

bool Game_escape_root_scene::fit_window(uint32_t width, uint32_t height) {
    if (main_window == nullptr || main_window->initialized == 0) {
        framework::Main_window::set_error("no window");
        return false;
    }
    if (!main_window->resize(static_cast<int32_t>(width), static_cast<int32_t>(height))) return false;
    main_window->set_caption();
    return true;
}

}  // namespace zlt::game_escape
