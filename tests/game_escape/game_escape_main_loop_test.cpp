// The signals that end the player: each only raises the quit word that the
// main loop reads every pass, so the shutdown runs as for a closed window.
// A signal left to its default action would end this process instead.
#include <gtest/gtest.h>

#include <signal.h>

#include "game_escape/game_escape_main_loop.h"

using zlt::game_escape::Game_escape_main_loop;

namespace {

class Quit_signal : public ::testing::TestWithParam<int> {};

TEST_P(Quit_signal, raises_the_quit_word_and_leaves_the_process_running) {
    Game_escape_main_loop::install_quit_signals();
    ASSERT_FALSE(Game_escape_main_loop::is_quit_signalled());
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_TRUE(Game_escape_main_loop::is_quit_signalled());
}

// SIGHUP: the terminal the player was started from has closed.
INSTANTIATE_TEST_SUITE_P(Signals, Quit_signal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

}  // namespace
