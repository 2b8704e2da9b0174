// speak and the window images with the real host, root scene and speak
// window; the player's taps arrive as the root scene's touches.
#include "game_basic/mruby_common/start_menu_fixture.h"
#include "game_basic/speak/game_basic_command_speak.h"
#include "gui/gui_behavior_label.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "mruby/mruby_stop_flag.h"
#include "renderer/texture_pool.h"

namespace zlt::test {
namespace {

class Speak_test : public Start_menu_fixture {
protected:
    void tap() {
        framework::Event_touch touch;
        touch.x = 400;
        touch.y = 300;
        touch.phase = framework::Event_touch::Phase::Down;
        root->touch_down(touch);
        touch.phase = framework::Event_touch::Phase::Up;
        root->touch_up(touch);
    }
    // Queues a code whose run blocks; frames do not wait for it.
    void start(const std::string& text) {
        const std::string name = "blocking_" + std::to_string(++code_counter) + ".rb";
        host->add_code(name, text);
        host->run_code(name);
    }
    // The message the drawn window shows, once it shows one.
    bool wait_shown(const std::string& text) {
        return frames_until([&] { return speak_window->shown != 0 && shown_text() == text; }, 2000);
    }
    std::string shown_text() {
        auto* behavior = Speak_window::get_window_behavior(speak_window->drawn_window);
        auto* label = dynamic_cast<gui::GUI_behavior_label*>(behavior->label->value.behavior.get());
        return label->loader->text;
    }
    bool wait_closed() { return frames_until([&] { return speak_window->shown == 0; }, 2000); }
};

TEST_F(Speak_test, an_empty_message_still_waits_for_a_tap) {
    start("$s = :speaking; speak(''); $s = :done");
    ASSERT_TRUE(wait_shown(""));
    // Frames go on; the script stays in speak until the tap.
    frames(30);
    EXPECT_NE(speak_window->shown, 0);
    EXPECT_EQ(root->get_command_queue_size(), 1u);
    tap();
    ASSERT_TRUE(wait_closed());
    EXPECT_EQ(query("$s"), ":done");
    EXPECT_EQ(root->get_command_queue_size(), 0u);
}

TEST_F(Speak_test, messages_of_two_fibers_show_one_after_the_other) {
    start("$order = []\n"
          "ZoltaCommonFiber.new(proc { speak('one'); $order << :one }, 0, [])\n"
          "ZoltaCommonFiber.new(proc { speak('two'); $order << :two }, 0, [])\n");
    ASSERT_TRUE(wait_shown("one"));
    frames(10);
    EXPECT_EQ(shown_text(), "one");
    tap();
    ASSERT_TRUE(wait_shown("two"));
    tap();
    ASSERT_TRUE(wait_closed());
    // The second fiber's speak runs nested in the first's frames, so it returns first.
    EXPECT_TRUE(wait_true("$order == [:two, :one]"));
}

TEST_F(Speak_test, window_images_wait_behind_a_message_and_their_names_are_known_at_once) {
    auto frame_b = root->get_texture_pool()->create_standard_local_file_image("frame_b", "frame_b.png");
    ASSERT_TRUE(frame_b);
    // The second fiber changes the images while the first one's message shows.
    start("ZoltaCommonFiber.new(proc { speak('hello') }, 0, [])\n"
          "ZoltaCommonFiber.new(proc { Fiber.yield\n"
          "  $before = [ZoltaCommon.get_window_image, ZoltaCommon.get_gui_image]\n"
          "  set_window_image('frame_b'); set_gui_image(:item)\n"
          "  $names = [ZoltaCommon.get_window_image, ZoltaCommon.get_gui_image] }, 0, [])\n");
    ASSERT_TRUE(wait_shown("hello"));
    frames(10);
    const renderer::Sprite& box = *speak_window->drawn_window->value.sprite_reference;
    EXPECT_FALSE(box.texture);
    EXPECT_EQ(root->get_command_queue_size(), 3u);
    tap();
    ASSERT_TRUE(frames_until([&] { return box.texture == frame_b; }));
    EXPECT_TRUE(wait_closed());
    EXPECT_EQ(query("[$before, $names]"), "[[nil, nil], [:frame_b, :item]]");
    EXPECT_EQ(query("set_window_image(5)").rfind("raised TypeError", 0), 0u);
    EXPECT_EQ(query("speak(:x)").rfind("raised TypeError", 0), 0u);
}

TEST_F(Speak_test, the_stop_flag_ends_the_wait) {
    start("$s = :speaking; speak('until the stop'); $s = :after");
    ASSERT_TRUE(wait_shown("until the stop"));
    mruby::Mruby_stop_flag::set(host->get_mrb());
    // The worker leaves the wait and the run, with no further frame asked
    // of it; nothing after speak runs.
    ASSERT_TRUE(wait_for([&] {
        return host->poll_idle();
    }));
    mrb_state* mrb = host->get_mrb();
    mrb_value s = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$s"));
    EXPECT_TRUE(mrb_symbol_p(s) && mrb_symbol(s) == mrb_intern_lit(mrb, "speaking"));
}

}  // namespace
}  // namespace zlt::test
