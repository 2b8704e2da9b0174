// The main loop's pace: the setting's text, the deadlines a pass waits for
// (fixed steps, no burst after an overrun, the guard behind a present that
// waits for the blank) and a real wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "game_escape/game_escape_frame_pacer.h"
#include "support/test_support.h"
#include "system/logger.h"

using zlt::game_escape::Game_escape_frame_pacer;
using Clock = Game_escape_frame_pacer::Clock;
using Kind = Game_escape_frame_pacer::Setting::Kind;
using std::chrono::milliseconds;

namespace {

std::string log_text() {
    zlt::system::Logger::flush();
    return zlt::test::read_file("Log.txt");
}

size_t pace_warnings() {
    const std::string text = log_text();
    size_t n = 0;
    for (size_t at = text.find("Warn : ZOLTA_FPS="); at != std::string::npos; at = text.find("Warn : ZOLTA_FPS=", at + 1))
        ++n;
    return n;
}

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

// Milliseconds after t0.
Clock::time_point at(double ms) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

double ms_after_t0(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - t0).count(); }

}  // namespace

TEST(Frame_pace_setting, reads_a_rate_zero_or_nothing) {
    struct Case {
        const char* text;
        Kind kind;
        double rate;
        bool warned;
    };
    const Case cases[] = {
        {nullptr, Kind::display, 0, false}, {"", Kind::display, 0, false},  {"0", Kind::unpaced, 0, false},
        {"0.0", Kind::unpaced, 0, false},   {"30", Kind::rate, 30, false},   {"59.94", Kind::rate, 59.94, false},
        {"1", Kind::rate, 1, false},        {"1000", Kind::rate, 1000, false}, {"1001", Kind::display, 0, true},
        {"0.5", Kind::display, 0, true},    {"-30", Kind::display, 0, true}, {"30fps", Kind::display, 0, true},
        {"fast", Kind::display, 0, true},   {"nan", Kind::display, 0, true}, {"inf", Kind::display, 0, true},
    };
    for (const Case& c : cases) {
        const size_t warns_before = pace_warnings();
        const auto setting = Game_escape_frame_pacer::Setting::read(c.text);
        const std::string where = c.text != nullptr ? c.text : "(unset)";
        EXPECT_EQ(setting.kind, c.kind) << where;
        EXPECT_DOUBLE_EQ(setting.rate, c.rate) << where;
        EXPECT_EQ(pace_warnings() - warns_before, c.warned ? 1u : 0u) << where;
    }
    EXPECT_NE(log_text().find("Warn : ZOLTA_FPS=fast is no frame rate (0 for unpaced, or 1 to 1000): frames follow "
                              "the display"),
              std::string::npos)
        << log_text();
}

TEST(Frame_pace_setting, a_display_rate_nobody_can_believe_gives_sixty) {
    EXPECT_DOUBLE_EQ(Game_escape_frame_pacer::display_rate_or_default(0), 60);
    EXPECT_DOUBLE_EQ(Game_escape_frame_pacer::display_rate_or_default(-1), 60);
    EXPECT_DOUBLE_EQ(Game_escape_frame_pacer::display_rate_or_default(5), 60);
    EXPECT_DOUBLE_EQ(Game_escape_frame_pacer::display_rate_or_default(59.94), 59.94);
    EXPECT_DOUBLE_EQ(Game_escape_frame_pacer::display_rate_or_default(144), 144);
}

// Passes of a loop at 100 a second: each entry is when the pass ends and
// when the next may start, both in ms after the first pass began.
TEST(Frame_pacer, deadlines_step_by_the_period_and_an_overrun_starts_at_once) {
    Game_escape_frame_pacer pacer;
    pacer.set_rate(100);
    struct Pass {
        double ends;
        double next;
    };
    const Pass passes[] = {
        {0, 0},        // the first pass starts at once
        {2, 10},       // short passes wait for their deadline...
        {10.5, 20},    // ...which a late wake-up does not move
        {31, 31},      // an overrun starts the next pass at once
        {32, 41},      // and the deadlines go on from there: no burst
        {90, 90},      // a long stall gives one pass, not four to catch up
        {90.1, 100},
        {100, 110},    // ending right on the deadline
        {110.01, 120},
    };
    for (const Pass& p : passes)
        EXPECT_NEAR(ms_after_t0(pacer.next_start(at(p.ends), false)), p.next, 1e-6) << "a pass ending at " << p.ends;
}

TEST(Frame_pacer, a_rate_of_its_own_does_not_drift) {
    Game_escape_frame_pacer pacer;
    pacer.set_rate(60);
    Clock::time_point start = pacer.next_start(t0, false);
    for (int i = 0; i < 6000; ++i) start = pacer.next_start(start + milliseconds(3), false);
    // 6000 frames are 100 s, to within the rounding of one period.
    EXPECT_NEAR(ms_after_t0(start), 100000.0, 6000 * 1e-6);
}

TEST(Frame_pacer, unpaced_never_waits) {
    Game_escape_frame_pacer pacer;
    EXPECT_FALSE(pacer.is_paced());
    EXPECT_EQ(pacer.next_start(at(5), false), at(5));
    pacer.set_rate(30);
    pacer.next_start(at(0), false);
    EXPECT_EQ(pacer.next_start(at(1), false), at(1000.0 / 30));
    pacer.set_rate(0);
    EXPECT_EQ(pacer.next_start(at(2), false), at(2));
}

// Where the present waits for the blank, it sets the pace; the deadlines
// stand behind it, and take over for good once it stops waiting.
TEST(Frame_pacer, a_present_that_waits_for_the_blank_sets_the_pace_until_it_stops_waiting) {
    Game_escape_frame_pacer pacer;
    pacer.set_rate(50);  // a period of 20 ms
    double now = 0;
    pacer.next_start(at(now), true);
    // Blank-paced passes end 20 ms apart, give or take: never held.
    for (int i = 0; i < 3 * Game_escape_frame_pacer::guard_window; ++i) {
        now += i % 2 == 0 ? 19.6 : 20.4;
        ASSERT_NEAR(ms_after_t0(pacer.next_start(at(now), true)), now, 1e-6) << "pass " << i;
    }
    EXPECT_FALSE(pacer.is_blank_ignored());
    // The swap stops waiting (a hidden window): passes take 1 ms. The guard
    // holds them at 15/16 of the period...
    double start = now;
    for (int i = 0; i < Game_escape_frame_pacer::guard_window - 1; ++i) {
        const double next = ms_after_t0(pacer.next_start(at(start + 1), true));
        ASSERT_NEAR(next - start, 18.75, 1e-6) << "pass " << i;
        start = next;
    }
    // ...until it has seen a window of such passes; then the full period.
    start = ms_after_t0(pacer.next_start(at(start + 1), true));
    EXPECT_TRUE(pacer.is_blank_ignored());
    for (int i = 0; i < 5; ++i) {
        const double next = ms_after_t0(pacer.next_start(at(start + 1), true));
        EXPECT_NEAR(next - start, 20, 1e-6);
        start = next;
    }
    // A new rate judges the present anew.
    pacer.set_rate(50);
    EXPECT_FALSE(pacer.is_blank_ignored());
}

TEST(Frame_pacer, waits_sleep_until_each_deadline) {
    Game_escape_frame_pacer pacer;
    pacer.set_rate(200);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 21; ++i) pacer.wait(false);
    // The first wait does not sleep; twenty periods of 5 ms follow.
    EXPECT_GE(Clock::now() - start, milliseconds(100) - milliseconds(1));
}

// A loading screen goes at the pace of its work: a millisecond between its
// passes, not a period, and the first pass after it starts at once.
TEST(Frame_pacer, a_loading_pass_sleeps_a_millisecond_and_the_pace_starts_afresh_after_it) {
    Game_escape_frame_pacer pacer;
    pacer.set_rate(10);  // a period of 100 ms
    pacer.wait(false);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 5; ++i) pacer.wait_for_loading();
    const Clock::duration took = Clock::now() - start;
    EXPECT_GE(took, 5 * Game_escape_frame_pacer::loading_pass);
    EXPECT_LT(took, milliseconds(100));
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(pacer.next_start(now, false), now);
    EXPECT_EQ(pacer.next_start(now + milliseconds(1), false), now + milliseconds(100));
    // Unpaced, nothing sleeps.
    pacer.set_rate(0);
    const Clock::time_point before = Clock::now();
    for (int i = 0; i < 100; ++i) pacer.wait_for_loading();
    EXPECT_LT(Clock::now() - before, milliseconds(50));
}
