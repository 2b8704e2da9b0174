#pragma once
#include <chrono>

namespace zlt::game_escape {

// Keeps the main loop at a frame rate where the present does not wait for
// the display's blank (a software rasteriser, a swap interval the driver
// refuses or ignores). Frames start on deadlines a fixed period apart, so
// the rate does not drift; the wait sleeps. A frame that overruns its
// deadline starts the next one at once and the deadlines go on from there:
// no burst of frames to catch up.
class Game_escape_frame_pacer {
public:
    using Clock = std::chrono::steady_clock;

    // The pace the player is asked for: the environment variable ZOLTA_FPS,
    // frames a second; unset or empty follows the display, 0 is unpaced.
    struct Setting {
        enum class Kind { display, rate, unpaced };
        Kind kind = Kind::display;
        double rate = 0;

        static constexpr const char* variable = "ZOLTA_FPS";
        static constexpr double highest_rate = 1000;
        // Text that is not a number from 0 to highest_rate: a Warn line and
        // the display's pace.
        static Setting read(const char* text);
        static Setting from_environment();
    };

    // Where the display's rate is not known or not believable.
    static constexpr double default_display_rate = 60;
    static double display_rate_or_default(double reported);

    // 0 or less: unpaced. Restarts the deadlines.
    void set_rate(double frames_per_second);
    double get_rate() const { return rate; }
    bool is_paced() const { return rate > 0; }

    // After a pass of the loop: sleeps until the next pass may start.
    // present_waits: the present waited for the blank, which then sets the
    // pace; the deadlines only catch a present that stops waiting (a window
    // not shown, a driver told to ignore the interval) and then keep the
    // rate themselves for the rest of the run.
    void wait(bool present_waits);
    // After a pass of a loading screen, which goes at the pace of its work:
    // paced, it sleeps a millisecond, and the deadlines start afresh after it.
    void wait_for_loading();
    static constexpr std::chrono::milliseconds loading_pass{1};
    // The start of the next pass for a pass that ends at `now`; what wait
    // sleeps until.
    Clock::time_point next_start(Clock::time_point now, bool present_waits);

    bool is_blank_ignored() const { return blank_ignored; }

    // Passes the blank guard watches before it judges the present.
    static constexpr int guard_window = 60;

private:
    double rate = 0;
    Clock::duration period{0};
    Clock::time_point deadline{};
    bool started = false;
    bool blank_ignored = false;
    int guard_passes = 0;
    int guard_held = 0;
};

}  // namespace zlt::game_escape
