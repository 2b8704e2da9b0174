#include "game_escape/game_escape_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "font/font_freetype.h"
#include "framework/main_window/main_window_sdl.h"
#include "game_escape/game_escape_backends.h"
#include "game_escape/game_escape_command_line.h"
#include "game_escape/game_escape_main_loop.h"
#include "game_escape/game_escape_root_scene.h"
#include "game_escape/game_escape_settings.h"
#include "system/allocation_monitor.h"
#include "system/directory_lock.h"
#include "system/logger.h"
#include "system/logger_utility.h"
#include "system/singleton.h"
#include "system/thread_create_event_group.h"

namespace zlt::game_escape {

using system::Log_type;
using system::Logger;

namespace {

std::string working_directory() {
    char path[4096];
    return getcwd(path, sizeof(path)) != nullptr ? std::string(path) : std::string(".");
}

// The one line a player that may not use its working directory prints.
std::string refusal(const system::Directory_lock& lock) {
    const std::string directory = working_directory();
    if (!lock.error.empty())
        return "zolta: cannot lock the working directory " + directory + " (" + lock.path + "): " + lock.error;
    std::string line = "zolta: the working directory " + directory + " is in use by another player";
    if (lock.holder_pid > 0) line += " (pid " + std::to_string(lock.holder_pid) + ")";
    return line;
}

// Without a service to ask, the start menu's first screen says why (a
// project of -p fails saying the same).
void show_settings_problem(const Game_escape_settings& settings, Game_escape_root_scene& root) {
    if (settings.service_problem.empty() || root.get_start_value()->use_default == 0) return;
    Json::Value arg(Json::objectValue);
    arg["error"] = settings.service_problem;
    arg["settings"] = true;
    game_basic::Game_basic_global_data& global = root.get_global_data();
    std::lock_guard<system::Mutex> hold(global.mutex);
    global.value["next_project_arg"] = arg;
}

}  // namespace

int Game_escape_program::run(const std::string& command_line) {
    // Before the first log line, which truncates Log.txt: a second player in
    // the same directory would cut the logs, the cache and the save data of
    // the first from under it.
    system::Directory_lock directory_lock(lock_file_name);
    if (!directory_lock.take()) {
        std::fprintf(stderr, "%s\n", refusal(directory_lock).c_str());
        return 1;
    }
    // Until the window is open, a line that ends the player is also shown
    // where it was started.
    Logger::set_errors_to_stderr(true);
    Logger::log(Log_type::Info, "system start");
    // Before any thread starts: every bound holds from the first project on.
    const Game_escape_settings settings = Game_escape_settings::load();
    Logger::set_file_cap(settings.limits.log_file_bytes);
    // The renderer draws on an X11 window only.
    framework::Main_window::choose_x11_driver();
    Game_escape_main_loop::install_quit_signals();
    int status = 0;
    {
        system::Allocation_monitor monitor;
        {
            auto window = Game_escape_backends::make_window();
            auto* root = new Game_escape_root_scene();
            root->set_settings(settings);
            root->set_http_service_maker(&Game_escape_backends::make_http_service);
            root->set_pending_subscene_name("game_play");
            Game_escape_command_line::read(command_line, *root->get_start_value());
            show_settings_problem(settings, *root);
            window->set_event_handler(root);
            if (window->init(800, 480)) {
                Logger::set_errors_to_stderr(false);
                window->active = 1;
                Game_escape_main_loop loop(*window);
                loop.is_loading = [root] { return root->is_loading(); };
                loop.set_pace(Game_escape_frame_pacer::Setting::from_environment());
                loop.run();
                window->terminate();
            } else {
                Logger::log(Log_type::Error, system::Logger_utility::debug_message(
                                                 "not inited. ", "framework/main_window/main_window_sdl", 331));
                status = 1;
            }
            // The system log goes with the root scene; its file takes the
            // lines of the shutdown all the same.
            root->get_system_log().hand_over_to_logger();
            // The root scene first (it stops every worker), then the text input and the renderer.
            window->set_event_handler(nullptr);
        }
        // What the process-wide caches hold goes before the summary, so that
        // it counts only blocks outside libraries keep.
        font::Font_freetype::get_instance().clear();
        system::Singleton<system::Thread_create_event_group>::get_instance()->clear();
    }
    Logger::set_errors_to_stderr(false);
    Logger::end_run();
    Logger::flush();
    return status;
}

}  // namespace zlt::game_escape
