/*
 * Drives the speak window through a device-less root scene and checks its two copies, one in the
 * first world that is drawn and one in the second world that takes touches. A text request changes
 * the drawn copy first, and a sync then carries it to the touch copy; closing travels the other
 * way, from the touch copy through a sync to the drawn one. Most tests call run() and sync() by
 * hand to look at the state between those steps. The last test runs the whole path, with frames
 * stepped on the test thread while a second thread takes the queued touches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "game_basic/data/game_basic_object_system_info.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/speak/game_basic_command_speak.h"
#include "game_basic/speak/game_basic_object_speak_window.h"
#include "gui/gui_behavior_label.h"
#include "gui/gui_generator.h"
#include "gui/support/gui_fixture.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/texture_pool.h"
#include "support/test_support.h"
#include "system/logger.h"
#include "world/world_object_generator.h"

using namespace zlt;
using game_basic::Game_basic_command_speak;
using game_basic::Game_basic_object_speak_window;
using game_basic::Game_basic_root_scene;
using graphics::Rect;
using Reference = world::World_scene::Reference;
using World_object = world::World_scene::World_object;

namespace {

// A root scene on a renderer without a device; the main window stays null.
class Root : public Game_basic_root_scene {
public:
    // The renderer is a member and so does not exist yet while the base class is constructed; the
    // base gets its pointer here, once the screen size is set.
    Root() {
        device.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
        renderer = &device;
    }
    // Clears while the device is still alive: members are destroyed before the base destructor
    // runs, so anything left to the base would outlive the renderer it points to.
    ~Root() override { clear(); }
    test::Texture_renderer device;
};

// Plays the script host's part in every frame: routes the queued touches
// into the script world, raises the frame-ready word and waits until the
// main thread has lowered it.
class Script_double {
public:
    // The thread starts inside the initialiser list, so run() may already be working before the
    // constructor returns.
    explicit Script_double(Root& root) : root(root), thread([this] { run(); }) {}
    ~Script_double() { stop(); }
    // May be called more than once: a test can stop the thread early and the destructor calls this
    // again, when joinable() is already false.
    void stop() {
        quit.store(true);
        if (thread.joinable()) thread.join();
    }

private:
    void run() {
        while (!quit.load()) {
            Game_basic_root_scene::Event event;
            // Empties the whole queue before the frame is raised. Events of a kind other than 1
            // are taken off as well but go nowhere.
            while (root.take_touch_event(event))
                if (event.kind == 1) root.get_second_world()->touch_input(event.touch);
            // Raised only after the touches are routed, so their effects are in the script world
            // when the main thread sees the frame. The wait below also watches quit; otherwise
            // stop() would hang in join() once the test no longer steps frames to lower the word.
            root.get_frame_handover().raise_frame_ready();
            while (root.get_frame_handover().is_frame_ready() && !quit.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Root& root;
    std::atomic<bool> quit{false};
    // Has to stay the last member: members are initialised in declaration order, and the new
    // thread reads root and quit at once.
    std::thread thread;
};

// A game object of the script world that counts the touches reaching it.
struct Game_object : world::World_object_behavior_base {
    void on_touch_down(framework::Event_touch& e) override {
        ++downs;
        // Marks the touch as consumed.
        e.unhandled = 0;
    }
    void on_touch_up(framework::Event_touch& e) override {
        ++ups;
        e.unhandled = 0;
    }
    // Atomic because the script thread counts while the test thread polls the values.
    std::atomic<int> downs{0};
    std::atomic<int> ups{0};
};

// Notes that it ran; done at once.
struct Marker : game_basic::Game_basic_command_base {
    // The counter is borrowed, so it must outlive every run of the command.
    explicit Marker(std::atomic<int>* ran) : ran(ran) {}
    bool run() override {
        ++*ran;
        return true;
    }
    std::atomic<int>* ran;
};

// Fixture for all the tests below; googletest builds a new one for each test, so no window, queue
// or texture pool carries over from one to the next.
struct Speak : ::testing::Test {
    void SetUp() override {
        // The first frame starts the scene (init) as the main loop would.
        root.step();
        root.set_viewport(800, 450);
    }
    Game_basic_object_speak_window* window() { return root.get_default_object<Game_basic_object_speak_window>(); }
    // The pool and the caller share the texture, which lets a test compare the very pointer a
    // sprite holds with the one returned here.
    boost::shared_ptr<renderer::Texture_base> add_texture(const std::string& name) {
        boost::shared_ptr<renderer::Texture_base> t(root.device.get_texture_standard());
        root.get_texture_pool()->add(name, t);
        return t;
    }
    // Puts the same value into all three text fields, so the mode alone decides which one matters.
    // The root scene is filled in here so that a test can call run() directly, without the queue.
    std::shared_ptr<Game_basic_command_speak> command(int mode, const std::string& value) {
        auto c = std::make_shared<Game_basic_command_speak>();
        c->mode = mode;
        c->text = value;
        c->window_image_name = value;
        c->gui_image_name = value;
        c->root_scene = &root;
        return c;
    }
    // Frames until `done` holds; false after a generous time. A frame here
    // never waits for the script double, so a count of frames would end in
    // a few milliseconds on a machine busy enough to keep that thread off.
    bool frames_until(const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first step, so no frame runs when it already holds.
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            root.step();
        }
        return true;
    }
    // Feeds the root scene as window input would. Only Down and Up are passed on; any other phase
    // is dropped silently.
    void touch(int phase, int x, int y) {
        framework::Event_touch e;
        e.phase = phase;
        e.x = x;
        e.y = y;
        if (phase == framework::Event_touch::Phase::Down) root.touch_down(e);
        if (phase == framework::Event_touch::Phase::Up) root.touch_up(e);
    }

    // Counts over the window's object tree, skipping objects without a sprite; 0 means that no
    // part of the window is showing.
    static int visible_sprites(const Reference& r) {
        int n = 0;
        World_object::walk(r, [&](World_object& o) {
            if (o.sprite_reference.is_available() && o.sprite_reference->visible != 0) ++n;
            return true;
        });
        return n;
    }
    // The same count for touch areas; 0 means the hidden window cannot catch a touch meant for the
    // game.
    static int enabled_areas(const Reference& r) {
        int n = 0;
        World_object::walk(r, [&](World_object& o) {
            if (o.collision_2d_reference.is_available() && o.collision_2d_reference->enable != 0) ++n;
            return true;
        });
        return n;
    }
    // Null when the window has no behavior of the expected kind, when it has no label, or when the
    // label's behavior is of another type. The pointer is borrowed from the window.
    static gui::GUI_behavior_label* label_of(const Reference& window) {
        auto* behavior = Game_basic_object_speak_window::get_window_behavior(window);
        return behavior != nullptr && behavior->label.is_available()
                   ? dynamic_cast<gui::GUI_behavior_label*>(behavior->label->value.behavior.get())
                   : nullptr;
    }

    Root root;
};

}  // namespace

TEST_F(Speak, On_an_800_by_450_screen_both_windows_share_the_layout_and_start_hidden) {
    Game_basic_object_speak_window* w = window();
    // With the origin in the middle, 800 by 450 spans -400 to 400 and -225 to 225. The box runs
    // from -320 to 320, leaving 80 on each side, and from -180 to -45, starting 45 inside the
    // edge.
    EXPECT_FLOAT_EQ(w->window_x, -320);
    EXPECT_FLOAT_EQ(w->window_y, -180);
    EXPECT_FLOAT_EQ(w->window_width, 640);
    EXPECT_FLOAT_EQ(w->window_height, 135);
    EXPECT_EQ(w->font_size, 32u);
    EXPECT_EQ(w->text_color.a, 255);
    ASSERT_TRUE(w->drawn_window.is_available());
    ASSERT_TRUE(w->touch_window.is_available());
    EXPECT_EQ(w->drawn_window->value.scene, root.get_first_world());
    EXPECT_EQ(w->touch_window->value.scene, root.get_second_world());

    const Reference windows[2] = {w->drawn_window, w->touch_window};
    for (const Reference& r : windows) {
        SCOPED_TRACE(r->value.scene == root.get_first_world() ? "drawn" : "touch");
        EXPECT_EQ(r->parent.index, r->value.scene->default_space->root.index);
        // The bounds are local to the window object, hence x is 0 here although the window itself
        // is placed at -320.
        Rect<float> box = zlt::test::sprite_bounds(*r->value.sprite_reference);
        EXPECT_FLOAT_EQ(box.x, 0);
        EXPECT_FLOAT_EQ(box.width, 640);
        EXPECT_FLOAT_EQ(box.height, 135);
        gui::GUI_behavior_label* label = label_of(r);
        ASSERT_NE(label, nullptr);
        // A margin of 16 on every side gives the text area: 640 - 32 = 608 wide and 135 - 32 = 103
        // high.
        EXPECT_EQ(label->loader->area.x, 16);
        EXPECT_EQ(label->loader->area.y, 16);
        EXPECT_EQ(label->loader->area.width, 608);
        EXPECT_EQ(label->loader->area.height, 103);
        EXPECT_EQ(label->loader->text, "aaaaa");
        EXPECT_EQ(label->loader->point_size, 32u);
        auto* behavior = Game_basic_object_speak_window::get_window_behavior(r);
        const geometry::Transform_2d& icon = behavior->icon->value.transform_2d_reference->value;
        EXPECT_FLOAT_EQ(icon.x, 608);
        EXPECT_FLOAT_EQ(icon.y, 16);
        EXPECT_EQ(r->value.transform_2d_reference->value.layer_order, 1022);
        EXPECT_EQ(icon.layer_order, 1022);
        EXPECT_EQ(visible_sprites(r), 0);
        EXPECT_EQ(enabled_areas(r), 0);
        // Both copies must point back to the one speak window object, since that is where their
        // shared state lives.
        auto* speak_behavior = dynamic_cast<Game_basic_object_speak_window::Behavior*>(behavior);
        ASSERT_NE(speak_behavior, nullptr);
        EXPECT_EQ(speak_behavior->speak_window, w);
    }
    // Only the drawn copy has its place at this point; the touch copy still sits at the origin, as
    // no sync has run.
    const geometry::Transform_2d& drawn = w->drawn_window->value.transform_2d_reference->value;
    EXPECT_FLOAT_EQ(drawn.x, -320);
    EXPECT_FLOAT_EQ(drawn.y, -180);
    const geometry::Transform_2d& touched = w->touch_window->value.transform_2d_reference->value;
    EXPECT_FLOAT_EQ(touched.x, 0);
    EXPECT_FLOAT_EQ(touched.y, 0);
    // No "images" in the system info: the drawn box is fully transparent.
    const renderer::Sprite& drawn_box = *w->drawn_window->value.sprite_reference;
    EXPECT_FALSE(drawn_box.texture);
    EXPECT_EQ(drawn_box.vertices->vertices[0].a, 0);
    // The missing image affects the drawn copy alone; the touch copy keeps its opaque vertices.
    EXPECT_EQ(w->touch_window->value.sprite_reference->vertices->vertices[0].a, 255);
}

TEST_F(Speak, The_system_info_images_name_the_window_and_icon_textures) {
    auto window_texture = add_texture("7");
    auto icon_texture = add_texture("8");
    // The info is filled before window() is called and no frame runs afterwards, so both images
    // must be in place when that call returns. The integer 7 selects the texture registered as
    // "7".
    root.get_default_object<game_basic::Game_basic_object_system_info>()->value["images"]["window"] = 7;
    root.get_default_object<game_basic::Game_basic_object_system_info>()->value["images"]["gui_item"] = 8;
    Game_basic_object_speak_window* w = window();
    const renderer::Sprite& box = *w->drawn_window->value.sprite_reference;
    EXPECT_EQ(box.texture, window_texture);
    EXPECT_EQ(box.vertices->vertices[0].a, 255);
    auto* behavior = Game_basic_object_speak_window::get_window_behavior(w->drawn_window);
    EXPECT_EQ(behavior->icon->value.sprite_reference->texture, icon_texture);
}

TEST_F(Speak, Image_numbers_of_the_wrong_type_leave_the_window_without_image) {
    add_texture("7");
    Json::Value& info = root.get_default_object<game_basic::Game_basic_object_system_info>()->value;
    // A texture named "7" does exist, so this string would find it if it were taken as a name; the
    // type alone must rule it out.
    info["images"]["window"] = "7";
    info["images"]["gui_item"] = Json::Value(Json::arrayValue);
    Game_basic_object_speak_window* w = nullptr;
    EXPECT_NO_THROW(w = window());
    EXPECT_FALSE(w->drawn_window->value.sprite_reference->texture);
    EXPECT_EQ(w->drawn_window->value.sprite_reference->vertices->vertices[0].a, 0);
    // Flushed first, so that the messages are in the file before it is read.
    system::Logger::flush();
    const std::string log = test::read_file("Log.txt");
    EXPECT_NE(log.find("Warn : speak window image \"window\" is not an integer. "), std::string::npos) << log;
    EXPECT_NE(log.find("speak window image \"gui_item\" is not an integer. "), std::string::npos);
}

TEST_F(Speak, Images_set_by_command_apply_at_once_and_an_unknown_name_makes_the_box_transparent) {
    auto frame = add_texture("frame");
    auto item = add_texture("item");
    Game_basic_object_speak_window* w = window();
    // A reference to the live sprite: the checks after each command see its effect with no frame
    // or sync in between.
    const renderer::Sprite& box = *w->drawn_window->value.sprite_reference;

    EXPECT_TRUE(command(Game_basic_command_speak::Mode::window_image, "frame")->run());
    EXPECT_EQ(box.texture, frame);
    Rect<float> b = zlt::test::sprite_bounds(box);
    EXPECT_FLOAT_EQ(b.width, 640);
    EXPECT_FLOAT_EQ(b.height, 135);
    EXPECT_EQ(box.vertices->vertices[0].a, 255);
    // The largest u being 1 shows that the box reaches the far edge of the texture.
    float u = 0;
    for (const auto& p : box.vertices->vertices) u = std::max(u, p.u);
    EXPECT_FLOAT_EQ(u, 1);

    EXPECT_TRUE(command(Game_basic_command_speak::Mode::window_image, "missing")->run());
    EXPECT_FALSE(box.texture);
    for (const auto& p : box.vertices->vertices) EXPECT_EQ(p.r + p.g + p.b + p.a, 0);

    EXPECT_TRUE(command(Game_basic_command_speak::Mode::gui_image, "item")->run());
    auto* behavior = Game_basic_object_speak_window::get_window_behavior(w->drawn_window);
    const renderer::Sprite& icon = *behavior->icon->value.sprite_reference;
    EXPECT_EQ(icon.texture, item);
    Rect<float> ib = zlt::test::sprite_bounds(icon);
    EXPECT_FLOAT_EQ(ib.width, 16);
    EXPECT_FLOAT_EQ(ib.height, 16);
    float iu = 0;
    for (const auto& p : icon.vertices->vertices) iu = std::max(iu, p.u);
    // Unlike the box, the icon reaches only to the middle of the texture's width.
    EXPECT_FLOAT_EQ(iu, 0.5f);
    // The script world's copy is not the command's to change.
    EXPECT_FALSE(w->touch_window->value.sprite_reference->texture);
}

TEST_F(Speak, A_text_command_is_shown_only_by_the_sync_and_waits_for_it) {
    Game_basic_object_speak_window* w = window();
    auto speak = command(Game_basic_command_speak::Mode::text, "Hello");
    // Calling run() by hand stands for one turn of the command queue; false means the command is
    // not finished and has to be run again.
    EXPECT_FALSE(speak->run());
    EXPECT_EQ(label_of(w->drawn_window)->loader->text, "Hello");
    EXPECT_EQ(label_of(w->drawn_window)->redraw_requested, 1);
    // Until a sync the script world's copy is untouched.
    EXPECT_EQ(visible_sprites(w->touch_window), 0);
    EXPECT_FALSE(speak->run());
    EXPECT_FALSE(w->is_touch_copy_shown());
    w->sync();
    EXPECT_GT(visible_sprites(w->touch_window), 0);
    EXPECT_TRUE(w->is_touch_copy_shown());
    // Equal counts show that the sync left both copies with the same amount on view, not just the
    // touch copy opened.
    EXPECT_EQ(visible_sprites(w->drawn_window), visible_sprites(w->touch_window));
    EXPECT_GT(enabled_areas(w->drawn_window), 0);
    // Being shown is not enough to finish: the command stays pending for as long as the window is
    // open.
    EXPECT_FALSE(speak->run());
    // The script world hides it; the next sync carries that over and the command is done.
    w->set_visible(0);
    // The script thread sees the close at once, the command only after the sync.
    EXPECT_FALSE(w->is_touch_copy_shown());
    EXPECT_FALSE(speak->run());
    EXPECT_EQ(speak->done.load(), 0);
    w->sync();
    EXPECT_EQ(visible_sprites(w->drawn_window), 0);
    EXPECT_EQ(enabled_areas(w->drawn_window), 0);
    EXPECT_TRUE(speak->run());
    EXPECT_EQ(speak->done.load(), 1);
    // An image command is done at its first run.
    auto image = command(Game_basic_command_speak::Mode::window_image, "none");
    EXPECT_TRUE(image->run());
    EXPECT_EQ(image->done.load(), 1);
}

TEST_F(Speak, The_drawn_copy_swallows_touches_but_does_not_close_the_window) {
    Game_basic_object_speak_window* w = window();
    w->request_show("x");
    w->sync();
    framework::Event_touch e;
    // Calls the drawn copy's behavior directly, with no routing, so the result depends on that
    // copy alone.
    Game_basic_object_speak_window::get_window_behavior(w->drawn_window)->on_touch_down(e);
    EXPECT_EQ(e.unhandled, 0);
    EXPECT_GT(visible_sprites(w->touch_window), 0);
}

TEST_F(Speak, Opened_by_command_closed_by_a_swallowed_tap_while_later_commands_wait) {
    Game_basic_object_speak_window* w = window();
    // A game object of the script world under the window, covering the screen.
    boost::shared_ptr<Game_object> game(new Game_object);
    {
        world::World_scene* second = root.get_second_world();
        Reference r = second->new_item(World_object());
        auto shape = second->collision_scene.new_item(collision::Collision_2d_shape_type::rect,
                                                      collision::Collision_2d_type::touch_area);
        // Covers -400 to 400 and -225 to 225, the full 800 by 450 view, so a touch that the window
        // does not take lands on this object.
        shape.get_rect()->rect = collision::Collision_box(-400, -225, 800, 450);
        r->value.set_collision_2d_reference(shape);
        r->value.set_behavior(game);
        second->default_space->root->add_child(r);
    }
    // Started only once the object above is in place, because from here on the second thread
    // routes touches into that same world.
    Script_double script(root);

    // Hidden: touches reach the game.
    touch(framework::Event_touch::Phase::Down, 400, 240);
    ASSERT_TRUE(frames_until([&] { return game->downs.load() == 1; }));

    std::atomic<int> marker_ran{0};
    root.add_to_command_queue(command(Game_basic_command_speak::Mode::text, "Hello"));
    root.add_to_command_queue(std::make_shared<Marker>(&marker_ran));
    ASSERT_TRUE(frames_until([&] { return w->shown != 0; }));
    // Extra frames give the marker every chance to run too early. The queue must still hold two
    // entries, the unfinished text command and the marker behind it.
    for (int i = 0; i < 5; ++i) root.step();
    EXPECT_EQ(marker_ran.load(), 0);
    EXPECT_EQ(root.get_command_queue_size(), 2u);
    EXPECT_GT(visible_sprites(w->drawn_window), 0);
    EXPECT_EQ(label_of(w->drawn_window)->loader->text, "Hello");

    // One tap, with a release queued behind it before the script frame takes either.
    {
        // Holding the queue's mutex over both calls keeps the script thread from taking the press
        // alone. The point 100, 100 lies 300 and 140 before the screen's middle at 400, 240, which
        // is within the box's -320 to 320 and -180 to -45.
        std::lock_guard<system::Mutex> hold(root.get_touch_queue_mutex());
        touch(framework::Event_touch::Phase::Down, 100, 100);
        touch(framework::Event_touch::Phase::Up, 100, 100);
    }
    // The marker can run only after the text command is done, so this waits for the whole way
    // round: tap, close, sync and the command's last run.
    ASSERT_TRUE(frames_until([&] { return marker_ran.load() == 1; }));
    EXPECT_EQ(w->shown, 0);
    EXPECT_EQ(visible_sprites(w->drawn_window), 0);
    EXPECT_EQ(enabled_areas(w->drawn_window), 0);
    EXPECT_EQ(root.get_command_queue_size(), 0u);
    {
        // The script thread is still running and may touch the queue, so even this look needs the
        // lock.
        std::lock_guard<system::Mutex> hold(root.get_touch_queue_mutex());
        EXPECT_TRUE(root.get_touch_event_queue().empty());
    }

    // Closed again: the next tap is the game's.
    touch(framework::Event_touch::Phase::Down, 400, 240);
    // The count goes from 1 to 2 with this tap, which also shows that the closing tap never
    // reached the game.
    ASSERT_TRUE(frames_until([&] { return game->downs.load() == 2; }));
    // Joins the thread before the last checks, so a late touch can no longer change the counts.
    script.stop();
    EXPECT_EQ(game->downs.load(), 2);
    // The release queued behind the closing tap was dropped with it.
    EXPECT_EQ(game->ups.load(), 0);
}
