/*
 * Turns a wanted frame rate into a fixed period and sleeps the main loop until its next pass may
 * start. Setting reads the pace from text, set_rate derives the period and restarts the deadlines,
 * and wait sleeps until the moment next_start gives. next_start carries the deadline and the guard
 * counts from pass to pass, so it must be called once per pass.
 */
#include "game_escape/game_escape_frame_pacer.h"

#include <time.h>

#include <cstdlib>
#include <string>

#include "system/logger.h"

namespace zlt::game_escape {

namespace {

void sleep_until(Game_escape_frame_pacer::Clock::time_point until) {
    // steady_clock is CLOCK_MONOTONIC: an absolute wait does not drift with
    // the time spent before it. A signal (SIGTERM) ends the wait early.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    timespec at;
    // tv_nsec has to stay below one second, so 2500000000 splits into 2 and 500000000.
    at.tv_sec = static_cast<time_t>(since / 1000000000);
    at.tv_nsec = static_cast<long>(since % 1000000000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

}  // namespace

Game_escape_frame_pacer::Setting Game_escape_frame_pacer::Setting::read(const char* text) {
    Setting setting;
    if (text == nullptr || *text == '\0') return setting;
    char* end = nullptr;
    // strtod reads "nan" as a number; the negated range below rejects it, since NaN compares false
    // with any bound. "60x" fails on its leftover text.
    const double value = std::strtod(text, &end);
    // Below 1 a frame a second the window would hardly take input.
    if (end == text || *end != '\0' || !(value == 0 || (value >= 1 && value <= highest_rate))) {
        system::Logger::log(system::Log_type::Warn, std::string(variable) + "=" + text +
                                                        " is no frame rate (0 for unpaced, or 1 to 1000): "
                                                        "frames follow the display");
        return setting;
    }
    if (value == 0) {
        setting.kind = Kind::unpaced;
        return setting;
    }
    setting.kind = Kind::rate;
    setting.rate = value;
    return setting;
}

Game_escape_frame_pacer::Setting Game_escape_frame_pacer::Setting::from_environment() {
    return read(std::getenv(variable));
}

double Game_escape_frame_pacer::display_rate_or_default(double reported) {
    return reported >= 20 && reported <= Setting::highest_rate ? reported : default_display_rate;
}

void Game_escape_frame_pacer::set_rate(double frames_per_second) {
    rate = frames_per_second > 0 ? frames_per_second : 0;
    period = rate > 0 ? std::chrono::round<Clock::duration>(std::chrono::duration<double>(1.0 / rate))
                      : Clock::duration::zero();
    started = false;
    blank_ignored = false;
    guard_passes = guard_held = 0;
}

Game_escape_frame_pacer::Clock::time_point Game_escape_frame_pacer::next_start(Clock::time_point now,
                                                                             bool present_waits) {
    if (period <= Clock::duration::zero()) return now;
    if (!started) {
        started = true;
        deadline = now;
        return now;
    }
    // A guard a little shorter than the period never holds a frame that the
    // blank already held.
    const bool guard = present_waits && !blank_ignored;
    // At 60 frames a second the guarded step is about 15.6 ms of a 16.7 ms period.
    deadline += guard ? period - period / 16 : period;
    const bool held = deadline > now;
    // A late pass moves the deadline to now, so lost time is dropped rather than made up by
    // shorter frames.
    if (!held) deadline = now;
    if (guard) {
        ++guard_passes;
        if (held) ++guard_held;
        if (guard_passes == guard_window) {
            // With a window of 60 passes, 31 held ones show that the present is not waiting. The
            // full period then applies until set_rate clears the flag.
            if (guard_held * 2 > guard_window) blank_ignored = true;
            guard_passes = guard_held = 0;
        }
    }
    return deadline;
}

constexpr std::chrono::milliseconds Game_escape_frame_pacer::loading_pass;

void Game_escape_frame_pacer::wait_for_loading() {
    if (!is_paced()) return;
    // The next wait takes its own time as the first deadline, so that pass is neither held nor
    // counted by the guard.
    started = false;
    sleep_until(Clock::now() + loading_pass);
}

void Game_escape_frame_pacer::wait(bool present_waits) {
    if (!is_paced()) return;
    const Clock::time_point now = Clock::now();
    const Clock::time_point until = next_start(now, present_waits);
    if (until > now) sleep_until(until);
}

}  // namespace zlt::game_escape
