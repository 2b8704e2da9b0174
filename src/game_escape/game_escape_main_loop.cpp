/*
 * Runs passes until the window is asked to quit: events first, then a frame if the window is
 * active and its renderer ready, then the on_pass hook, then the pacer's wait. A signal only sets
 * an atomic flag, which run_pass turns into quit_requested, so it ends the loop through the same
 * test as other quit requests. set_pace gives renderer and pacer a matching pace, and loading
 * switches both for as long as it lasts.
 */
#include "game_escape/game_escape_main_loop.h"

#include <signal.h>

#include <cstdio>
#include <string>

#include "framework/main_window/main_window_sdl.h"
#include "system/logger.h"

namespace zlt::game_escape {

namespace {

// Written by the signal handler: lock-free, nothing else.
std::atomic<int32_t> quit_signalled{0};
// A handler may interrupt the very thread that holds a lock, and waiting for that lock there would
// never end.
static_assert(std::atomic<int32_t>::is_always_lock_free, "the quit signal needs a lock-free word");

void on_quit_signal(int) { quit_signalled.store(1, std::memory_order_relaxed); }

}  // namespace

void Game_escape_main_loop::install_quit_signals() {
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The terminal it was started from has closed: its default would end
    // the player without its shutdown.
    sigaction(SIGHUP, &action, nullptr);
}

bool Game_escape_main_loop::is_quit_signalled() { return quit_signalled.load(std::memory_order_relaxed) != 0; }

Game_escape_main_loop::Game_escape_main_loop(framework::Main_window& window) : window(window) {
    window.renderer.set_present_overlap(true);
}

void Game_escape_main_loop::run() {
    while (window.quit_requested == 0) run_pass();
}

void Game_escape_main_loop::run_pass() {
    window.process_events();
    // run tests quit_requested between passes, so the pass under way still goes to its end.
    if (is_quit_signalled()) window.quit_requested = 1;
    const bool loading = is_loading && is_loading();
    // Kept up to date even while unpaced, because set_pace reads loading_pace.
    if (loading != loading_pace) {
        loading_pace = loading;
        if (paced) window.renderer.set_paced(!loading);
    }
    // An inactive window skips the frame but still reaches the wait, so a paced loop does not
    // spin.
    if (window.active != 0 && window.renderer.is_initialized()) run_frame();
    if (on_pass) on_pass();
    if (loading)
        pacer.wait_for_loading();
    else
        pacer.wait(pace_by_blank && window.renderer.present_waits_for_blank());
}

void Game_escape_main_loop::set_pace(const Game_escape_frame_pacer::Setting& setting) {
    using Kind = Game_escape_frame_pacer::Setting::Kind;
    paced = setting.kind != Kind::unpaced;
    window.renderer.set_paced(paced && !loading_pace);
    // For a rate the player set, run_pass hands false to wait, so the deadlines use the full
    // period.
    pace_by_blank = setting.kind == Kind::display;
    double rate = setting.rate;
    std::string from = Game_escape_frame_pacer::Setting::variable;
    if (setting.kind == Kind::display) {
        const double reported = window.get_refresh_rate();
        // A reported 75 is kept and equals rate; 0 gives 60, and the difference picks the wording
        // below.
        rate = Game_escape_frame_pacer::display_rate_or_default(reported);
        from = rate == reported ? "the display's refresh rate" : "the display tells no refresh rate";
    }
    pacer.set_rate(setting.kind == Kind::unpaced ? 0 : rate);
    std::string line = std::string("frame pace: unpaced (") + Game_escape_frame_pacer::Setting::variable + "=0)";
    if (pacer.is_paced()) {
        char number[32];
        std::snprintf(number, sizeof number, "%.6g", rate);
        line = std::string("frame pace: ") + number + " frames a second (" + from + ")";
        if (window.renderer.present_waits_for_blank()) line += "; the present waits for the display's blank";
    }
    system::Logger::log(system::Log_type::Info, line);
}

void Game_escape_main_loop::run_frame() {
    if (window.event_handler != nullptr) window.event_handler->step();
    service_text_input();
    window.renderer.present();
}

void Game_escape_main_loop::service_text_input() {
    // service stands first in the condition, so it runs even with no restart hook set.
    if (window.text_input.service() && on_text_input_restart) on_text_input_restart();
}

}  // namespace zlt::game_escape
