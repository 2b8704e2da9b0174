/*
 * Drives the text label and the frame-rate label by hand: the tests set a label's fields, call
 * on_prerender as a frame would, and look at what became of its sprite, texture and loader. A new
 * area is asked for through rect_changed and new text through redraw_requested; the next prerender
 * carries the request out and clears the flag. The recording texture counts its inits and loads,
 * which tells a redraw from a texture set up anew. The Fps_label tests run on a clock that moves
 * only when they set it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "gui/gui_behavior_label.h"
#include "gui/gui_behavior_label_fps.h"
#include "gui/support/gui_fixture.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "system/allocation_monitor.h"

using namespace zlt;
using gui::GUI_behavior_label;
using gui::GUI_behavior_label_fps;
using graphics::Rect;
using test::GUI_fixture;
using test::Object_reference;

namespace {

// The cast gives null if the object carries another behaviour. The pointer is borrowed: the
// object's shared pointer keeps the label alive.
GUI_behavior_label* label_of(const Object_reference& r) {
    return dynamic_cast<GUI_behavior_label*>(r->value.behavior.get());
}

// Null unless the label's texture is a recording one, the kind that has the counters.
test::Recording_texture* texture_of(GUI_behavior_label* label) {
    return dynamic_cast<test::Recording_texture*>(label->texture.get());
}

// The largest u over the vertices tells how much of the texture's width the sprite reaches: 300 of
// 512 texels give about 0.586.
float max_u(const renderer::Sprite_renderer::Reference& sprite) {
    float u = 0;
    for (const auto& p : sprite->vertices->vertices) u = std::max(u, p.u);
    return u;
}
float max_v(const renderer::Sprite_renderer::Reference& sprite) {
    float v = 0;
    for (const auto& p : sprite->vertices->vertices) v = std::max(v, p.v);
    return v;
}

// A frame-rate label on a clock the test sets.
class Clocked_fps : public GUI_behavior_label_fps {
public:
    // The label takes its time from here, so no test has to wait for a real second.
    uint32_t get_tick_count() override { return now; }
    uint32_t now = 0;
};

// The label's first interval starts at tick 5000 with no frames counted, so 6000 is the first
// reading that ends it.
struct Fps_label : ::testing::Test {
    void SetUp() override {
        object = w.scene.new_item(world::World_scene::World_object());
        fps.reset(new Clocked_fps);
        fps->now = 5000;
        fps->last_update_time = 5000;
        object->value.set_behavior(fps);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // the loader, texture and sprite without checking them again.
        ASSERT_TRUE(fps->init_texture(&w.renderer, nullptr, Rect<int>(0, -80, 300, 80)));
        w.scene.default_space->root->add_child(object);
    }
    // All the frames of one call see the same time, so if the first of them ends an interval, the
    // others count towards the next.
    void frames(int count, uint32_t at) {
        fps->now = at;
        for (int i = 0; i < count; ++i) fps->on_prerender();
    }
    GUI_fixture w;
    Object_reference object;
    boost::shared_ptr<Clocked_fps> fps;
};

}  // namespace

TEST(GUI_label, Create_shows_its_texture_on_one_box_sprite_of_the_area) {
    GUI_fixture w;
    Object_reference r = GUI_behavior_label::create(&w.scene, nullptr, &w.generator, Rect<int>(10, -80, 300, 80),
                                                    boost::shared_ptr<world::World_object_behavior_base>());
    ASSERT_TRUE(r.is_available());
    GUI_behavior_label* label = label_of(r);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->owner, &r->value);
    EXPECT_TRUE(GUI_fixture::children(r).empty());
    // The loader is the texture's, entered in the registry, white 16 point text.
    ASSERT_NE(label->loader, nullptr);
    EXPECT_EQ(label->texture->get_loader(), label->loader);
    EXPECT_TRUE(w.renderer.get_renderer_resources().contains(label->loader));
    EXPECT_EQ(label->loader->point_size, 16u);
    EXPECT_EQ(label->loader->color.a, 255);
    EXPECT_EQ(label->loader->area.width, 300);
    // Creation leaves neither request open, so the first prerender has nothing to redo.
    EXPECT_EQ(label->rect_changed, 0);
    EXPECT_EQ(label->redraw_requested, 0);
    // Power-of-two storage, the used corner on the sprite.
    EXPECT_EQ(label->texture->get_width(), 512u);
    EXPECT_EQ(label->texture->get_height(), 128u);
    ASSERT_TRUE(r->value.sprite_reference.is_available());
    auto sprite = r->value.sprite_reference;
    EXPECT_EQ(sprite->texture, label->texture);
    EXPECT_EQ(sprite->render_way_type, renderer::Renderer_way_type::opaque);
    Rect<float> b = zlt::test::sprite_bounds(*sprite);
    EXPECT_FLOAT_EQ(b.x, 10);
    EXPECT_FLOAT_EQ(b.y, -80);
    EXPECT_FLOAT_EQ(b.width, 300);
    EXPECT_FLOAT_EQ(b.height, 80);
    // Coordinates up to 1 would squeeze the whole 512 x 128 storage, unused texels included, into
    // the 300 x 80 box.
    EXPECT_FLOAT_EQ(max_u(sprite), 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(max_v(sprite), 80.0f / 128.0f);
}

TEST(GUI_label, A_touch_behaviour_gets_a_child_whose_touch_area_is_the_labels_area) {
    GUI_fixture w;
    // The shared pointer made from it owns the recorder; the raw pointer is kept to read its owner
    // later.
    auto* recorder = new test::Touch_recorder<>(&w.journal, "t");
    boost::shared_ptr<world::World_object_behavior_base> touch(recorder);
    Object_reference r = GUI_behavior_label::create(&w.scene, nullptr, &w.generator, Rect<int>(0, 0, 100, 50), touch);
    ASSERT_TRUE(r.is_available());
    w.scene.default_space->root->add_child(r);
    auto kids = GUI_fixture::children(r);
    ASSERT_EQ(kids.size(), 1u);
    auto shape = kids[0]->value.collision_2d_reference;
    ASSERT_TRUE(shape.is_available());
    EXPECT_EQ(shape->collision_type, collision::Collision_2d_type::touch_area);
    auto rect = shape.get_rect()->rect;
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 100);
    EXPECT_EQ(rect.height, 50);
    // The touch behaviour sits on the child, since the label is already the behaviour of its own
    // object.
    EXPECT_EQ(recorder->owner, &kids[0]->value);
    // World (50, 25) is window (450, 215); world (150, 25) lies outside.
    w.touch(framework::Event_touch::Phase::Down, 450, 215);
    // This touch must add nothing: the journal holds the first one alone.
    w.touch(framework::Event_touch::Phase::Down, 550, 215);
    EXPECT_EQ(w.take(), (test::Journal{"t down 450,215"}));
}

TEST(GUI_label, No_texture_from_the_renderer_means_no_label_and_no_object_left) {
    world::World_scene scene;
    renderer::Renderer_base plain;  // gives no textures
    scene.init(&plain);
    // Counted after init, so the objects the scene makes for itself are in both figures and one
    // left behind by create would show.
    uint32_t before = scene.object_tree.pool.live_count();
    Object_reference r = GUI_behavior_label::create(&scene, nullptr, nullptr, Rect<int>(0, 0, 10, 10),
                                                    boost::shared_ptr<world::World_object_behavior_base>());
    EXPECT_FALSE(r.is_available());
    EXPECT_EQ(scene.object_tree.pool.live_count(), before);
}

TEST(GUI_label, A_new_area_replaces_the_sprite_by_one_of_the_new_size_at_the_next_prerender) {
    GUI_fixture w;
    Object_reference r = GUI_behavior_label::create(&w.scene, nullptr, &w.generator, Rect<int>(0, 0, 100, 30),
                                                    boost::shared_ptr<world::World_object_behavior_base>());
    ASSERT_TRUE(r.is_available());
    GUI_behavior_label* label = label_of(r);
    auto old_sprite = r->value.sprite_reference;
    old_sprite->visible = 0;
    label->text_rect = Rect<int>(-20, 5, 200, 70);
    // The flag is what asks for the rebuild; text_rect only says what the new area is.
    label->rect_changed = 1;
    label->on_prerender();
    // The old reference is no longer available, which shows that the old sprite was removed and
    // not left beside the new one.
    EXPECT_FALSE(old_sprite.is_available());
    auto sprite = r->value.sprite_reference;
    ASSERT_TRUE(sprite.is_available());
    Rect<float> b = zlt::test::sprite_bounds(*sprite);
    EXPECT_FLOAT_EQ(b.x, -20);
    EXPECT_FLOAT_EQ(b.y, 5);
    EXPECT_FLOAT_EQ(b.width, 200);
    EXPECT_FLOAT_EQ(b.height, 70);
    // Each side goes up to a power of two: 200 to 256, and 70, just over 64, to 128.
    EXPECT_EQ(label->texture->get_width(), 256u);
    EXPECT_EQ(label->texture->get_height(), 128u);
    EXPECT_FLOAT_EQ(max_u(sprite), 200.0f / 256.0f);
    // A hidden label stays hidden on its new sprite.
    EXPECT_EQ(sprite->visible, 0);
    EXPECT_EQ(label->rect_changed, 0);
    // The sprite is filed in the object's space, so it is drawn.
    EXPECT_TRUE(sprite->space_hook.is_linked());
}

TEST(GUI_label, A_text_change_is_drawn_into_the_same_texture_at_the_next_prerender) {
    GUI_fixture w;
    Object_reference r = GUI_behavior_label::create(&w.scene, nullptr, &w.generator, Rect<int>(0, 0, 100, 30),
                                                    boost::shared_ptr<world::World_object_behavior_base>());
    GUI_behavior_label* label = label_of(r);
    test::Recording_texture* texture = texture_of(label);
    ASSERT_NE(texture, nullptr);
    // Creation may already have counted some, so the checks compare with these figures and not
    // with fixed numbers.
    int inits = texture->init_count, loads = texture->load_count;
    auto sprite = r->value.sprite_reference;
    label->on_prerender();
    EXPECT_EQ(texture->load_count, loads);  // nothing asked, nothing drawn
    label->loader->text = "Hello";
    label->redraw_requested = 1;
    label->on_prerender();
    EXPECT_EQ(texture->load_count, loads + 1);
    // One more load with no more inits means the existing texture was drawn into again.
    EXPECT_EQ(texture->init_count, inits);
    EXPECT_EQ(label->redraw_requested, 0);
    // The area is the same, so the sprite is kept as well.
    EXPECT_EQ(r->value.sprite_reference.id, sprite.id);
}

TEST(GUI_label, Destroying_the_label_lets_go_of_its_texture_and_loader) {
    GUI_fixture w;
    Object_reference r = GUI_behavior_label::create(&w.scene, nullptr, &w.generator, Rect<int>(0, 0, 100, 30),
                                                    boost::shared_ptr<world::World_object_behavior_base>());
    w.scene.default_space->root->add_child(r);
    // A weak pointer watches the behaviour without keeping it alive; a shared one would itself
    // stop the label from going away.
    boost::weak_ptr<world::World_object_behavior_base> behavior = r->value.behavior;
    EXPECT_EQ(w.renderer.get_renderer_resources().size(), 1u);
    r->value.destroy();
    w.scene.check_destroy();
    EXPECT_TRUE(behavior.expired());
    // A freed sprite slot keeps its texture until the slot is used again.
    w.scene.sprite_renderer.add_sprite(renderer::Sprite());
    EXPECT_EQ(w.renderer.get_renderer_resources().size(), 0u);
}

TEST_F(Fps_label, After_1000_ms_the_text_gives_the_frames_and_the_alloced_size) {
    system::Allocation_monitor monitor;
    // Half a second in, the frames are only counted. The 60th comes at 6000, ends the interval and
    // is itself included, hence FPS = 60.
    frames(59, 5500);
    EXPECT_EQ(fps->frame_count, 59u);
    EXPECT_EQ(fps->loader->text, "");
    fps->now = 6000;
    // Read right before the prerender that puts the same figure into the text; an allocation in
    // between would make the two differ.
    uint32_t alloced = monitor.get_alloced_size();
    fps->on_prerender();
    EXPECT_EQ(fps->loader->text,
              "FPS = 60.\nAllocated = " + std::to_string(alloced) + ".\nJava Allocated = 0.");
    EXPECT_EQ(fps->frame_count, 0u);
    EXPECT_EQ(fps->last_update_time, 6000u);
    EXPECT_EQ(fps->redraw_requested, 1);
    // The new text reaches the texture at the next prerender.
    test::Recording_texture* texture = texture_of(fps.get());
    int loads = texture->load_count;
    // One frame sets the text and the following one draws it, so a single prerender is enough
    // here.
    frames(1, 6001);
    EXPECT_EQ(texture->load_count, loads + 1);
    EXPECT_EQ(fps->redraw_requested, 0);
}

TEST_F(Fps_label, At_999_ms_nothing_changes_and_at_1000_ms_the_text_does) {
    // 5999 - 5000 is 999, one short of the interval, so this frame is counted and nothing else
    // happens.
    frames(1, 5999);
    EXPECT_EQ(fps->frame_count, 1u);
    EXPECT_EQ(fps->last_update_time, 5000u);
    EXPECT_EQ(fps->redraw_requested, 0);
    frames(1, 6000);
    EXPECT_EQ(fps->frame_count, 0u);
    EXPECT_EQ(fps->last_update_time, 6000u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix;
    // the allocated size behind it is not fixed. The two frames are those at 5999 and 6000.
    EXPECT_EQ(fps->loader->text.rfind("FPS = 2.\n", 0), 0u) << fps->loader->text;
}

TEST_F(Fps_label, The_tick_counter_wrapping_still_gives_the_interval) {
    // 256 ms before the 32-bit counter wraps. In unsigned arithmetic 0x000000F0 - 0xFFFFFF00 is
    // 0x1F0, which is 496, so the difference stays right across the wrap.
    fps->last_update_time = 0xFFFFFF00u;
    frames(1, 0x000000F0u);  // 496 ms later
    EXPECT_EQ(fps->frame_count, 1u);
    frames(1, 0x000002F0u);  // 1008 ms
    EXPECT_EQ(fps->frame_count, 0u);
}

TEST_F(Fps_label, While_hidden_the_count_restarts_each_second_but_nothing_is_redrawn) {
    object->value.sprite_reference->visible = 0;
    test::Recording_texture* texture = texture_of(fps.get());
    int loads = texture->load_count;
    frames(30, 5100);
    // 1100 ms after the start the interval ends: count and start time restart as for a visible
    // label, while the text and the redraw flag stay as they were.
    frames(1, 6100);
    EXPECT_EQ(fps->frame_count, 0u);
    EXPECT_EQ(fps->last_update_time, 6100u);
    EXPECT_EQ(fps->loader->text, "");
    EXPECT_EQ(fps->redraw_requested, 0);
    // These frames would draw a text that was still waiting; the unchanged load count shows there
    // was none.
    frames(5, 6200);
    EXPECT_EQ(texture->load_count, loads);
    EXPECT_EQ(fps->frame_count, 5u);
}
