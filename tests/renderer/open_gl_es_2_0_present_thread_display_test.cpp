// Frames shown from the present thread (the overlap of the player's main
// loop): each one reaches the window without the present waiting for it, in
// order and once; the back buffer's readers see the frame being drawn; the
// thread ends at once however many frames it still holds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "renderer/support/renderer_window.h"
#include "support/test_support.h"

namespace {

using zlt::graphics::Color;
using zlt::graphics::Rect;
using Clock = std::chrono::steady_clock;
using Rgb = std::array<int, 3>;

constexpr int width = 160, height = 100;

struct Present_thread : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(window.ok()) << zlt::test::read_file("Log.txt");
        window.raise();
        window.renderer.set_present_overlap(true);
        ASSERT_TRUE(window.renderer.is_present_thread_on()) << zlt::test::read_file("Log.txt");
    }

    // A frame of one colour with a square of another in its middle.
    void frame(Rgb background, Rgb square) {
        window.renderer.set_clear_color(Color<float>(background[0] / 255.0f, background[1] / 255.0f,
                                                     background[2] / 255.0f, 1.0f));
        window.renderer.clear();
        draw_square(square);
        window.renderer.present();
    }
    // A frame of one colour, all of it held until the present.
    void clear_frame(Rgb background) {
        window.renderer.set_clear_color(Color<float>(background[0] / 255.0f, background[1] / 255.0f,
                                                     background[2] / 255.0f, 1.0f));
        window.renderer.clear();
        window.renderer.present();
    }
    // Through the debug draw, which the frame record does not hold.
    void draw_square(Rgb c) {
        window.renderer.draw_rect_color(Rect<float>(-10, -10, 20, 20), 0.0f,
                                        Color<unsigned char>(static_cast<unsigned char>(c[0]),
                                                             static_cast<unsigned char>(c[1]),
                                                             static_cast<unsigned char>(c[2]), 255));
    }
    Rgb corner() { return window.window_pixel(3, 3); }
    Rgb middle() { return window.window_pixel(width / 2, height / 2); }

    zlt::test::Renderer_window window{width, height};
};

}  // namespace

TEST_F(Present_thread, a_frame_reaches_the_window_with_no_wait_for_it) {
    frame({200, 0, 0}, {0, 0, 200});
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    // The pixels may reach the window a moment before the thread counts the frame shown.
    while ((corner() != Rgb{200, 0, 0} || window.renderer.get_thread_shown_count() == 0) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    zlt::test::expect_rgb(corner(), 200, 0, 0, 1, "corner");
    zlt::test::expect_rgb(middle(), 0, 0, 200, 1, "square");
    EXPECT_EQ(window.renderer.get_thread_shown_count(), 1u);
}

TEST_F(Present_thread, every_frame_is_shown_once_and_the_last_one_stays) {
    for (int i = 1; i <= 40; ++i) frame({i * 5, 100, 0}, {0, 0, i * 5});
    window.renderer.finish_present();
    EXPECT_EQ(window.renderer.get_thread_shown_count(), 40u);
    EXPECT_EQ(window.renderer.get_presented_count(), 40u);
    zlt::test::expect_rgb(corner(), 200, 100, 0, 1, "corner");
    zlt::test::expect_rgb(middle(), 0, 0, 200, 1, "square");
}

TEST_F(Present_thread, a_frame_without_a_clear_draws_over_the_one_before) {
    frame({0, 150, 0}, {150, 0, 0});
    // Only a square, further right: the frame before stays around it.
    window.renderer.draw_rect_color(Rect<float>(40, -10, 20, 20), 0.0f, Color<unsigned char>(0, 0, 150, 255));
    window.renderer.present();
    window.renderer.finish_present();
    zlt::test::expect_rgb(corner(), 0, 150, 0, 1, "corner");
    zlt::test::expect_rgb(middle(), 150, 0, 0, 1, "the first frame's square");
    zlt::test::expect_rgb(window.window_pixel(width / 2 + 50, height / 2), 0, 0, 150, 1, "the second frame's square");
}

TEST_F(Present_thread, readers_of_the_back_buffer_see_the_frame_being_drawn) {
    frame({0, 0, 160}, {0, 0, 160});
    window.renderer.set_clear_color(Color<float>(0.0f, 160 / 255.0f, 0.0f, 1.0f));
    window.renderer.clear();
    zlt::test::expect_rgb(window.pixel(3, 3), 0, 160, 0, 1, "the frame being drawn");
    window.renderer.finish_present();
    zlt::test::expect_rgb(corner(), 0, 0, 160, 1, "the window, with the frame presented");
}

TEST_F(Present_thread, switched_off_with_frames_held_the_present_shows_its_frame_itself_again) {
    for (int i = 0; i < 5; ++i) frame({90, 90, 0}, {0, 90, 90});
    window.renderer.set_present_overlap(false);
    EXPECT_FALSE(window.renderer.is_present_thread_on());
    // The first frame after it sizes the window's own buffers (a swap).
    for (int i = 0; i < 2; ++i) frame({0, 90, 90}, {90, 0, 90});
    zlt::test::expect_rgb(corner(), 0, 90, 90, 1, "corner");
    zlt::test::expect_rgb(middle(), 90, 0, 90, 1, "square");
}

TEST_F(Present_thread, the_renderer_ends_at_once_with_frames_held) {
    for (int i = 0; i < 3; ++i) frame({10, 20, 30}, {30, 20, 10});
    const Clock::time_point start = Clock::now();
    window.renderer.terminate();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    EXPECT_FALSE(window.renderer.is_present_thread_on());
}

TEST_F(Present_thread, droppable_frames_that_find_the_window_busy_are_dropped_and_never_waited_for) {
    window.renderer.set_frames_droppable(true);
    // Back to back: the thread shows a frame in the time many are made.
    for (int i = 1; i <= 60; ++i) clear_frame({i * 3, 0, 100});
    window.renderer.finish_present();
    const uint64_t shown = window.renderer.get_thread_shown_count();
    EXPECT_GT(window.renderer.get_dropped_count(), 0u);
    EXPECT_EQ(shown + window.renderer.get_dropped_count(), 60u);
    EXPECT_EQ(window.renderer.get_presented_count(), shown);
    // Not droppable: every frame goes to the window, the last one stays.
    window.renderer.set_frames_droppable(false);
    const uint64_t dropped = window.renderer.get_dropped_count();
    for (int i = 1; i <= 20; ++i) clear_frame({0, i * 5, 50});
    window.renderer.finish_present();
    EXPECT_EQ(window.renderer.get_dropped_count(), dropped);
    EXPECT_EQ(window.renderer.get_thread_shown_count(), shown + 20);
    zlt::test::expect_rgb(corner(), 0, 100, 50, 1, "corner");
}

TEST_F(Present_thread, a_droppable_frame_already_drawn_into_is_shown_all_the_same) {
    window.renderer.set_frames_droppable(true);
    for (int i = 0; i < 10; ++i) clear_frame({10 + i, 10, 10});
    // The debug draw goes to the device at once: that frame cannot be dropped.
    const uint64_t before = window.renderer.get_presented_count();
    frame({0, 120, 0}, {120, 0, 0});
    EXPECT_EQ(window.renderer.get_presented_count(), before + 1);
    window.renderer.finish_present();
    zlt::test::expect_rgb(corner(), 0, 120, 0, 1, "corner");
}
