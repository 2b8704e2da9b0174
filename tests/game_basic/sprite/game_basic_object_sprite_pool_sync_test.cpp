// The sprite pool's sync across the frame hand-over: a test thread plays the
// script worker (writes records, steps the script world, raises the
// frame-ready word and waits), the main thread runs the root scene's frame
// step, which syncs inside that window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_basic/sprite/game_basic_object_sprite_view_behavior.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/sprite/sprite.h"
#include "world/world_object_behavior_lines.h"
#include "sprite_fixture.h"

namespace zlt::test {
namespace {

using Info = Game_basic_object_sprite_info;
using game_basic::Game_basic_object_sprite_view_behavior;

geometry::Transform_2d& transform(const Object_reference& o) { return o->value.transform_2d_reference->value; }

struct Bounds {
    float x0, y0, x1, y1;
};

Bounds bounds(const std::vector<renderer::Sprite_vertices::Vertex>& vs) {
    Bounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& v : vs) {
        b.x0 = std::min(b.x0, v.x);
        b.y0 = std::min(b.y0, v.y);
        b.x1 = std::max(b.x1, v.x);
        b.y1 = std::max(b.y1, v.y);
    }
    return b;
}

std::vector<renderer::Sprite_vertices::Vertex>& lines_of(Sprite_fixture& f) {
    return f.root->get_debug_lines()->value.sprite_reference->vertices->vertices;
}

TEST(Game_basic_object_sprite_pool, creation_builds_the_drawn_object_from_the_record) {
    Sprite_fixture f;
    auto texture = f.add_texture("pic", 100, 64, 128, 128);
    Script_thread script(f);
    int id = 0;
    script.frame([&] {
        Info& info = f.add_sprite("pic");
        id = info.id;
        info.set_position(math::Vector3(410.0f, 205.0f, 2.0f));
        info.set_rotation(0.5f);
        info.set_scale(math::Vector3(2.0f, 2.0f, 1.0f));
        info.set_z_order(5);
        info.color = graphics::Color<unsigned char>(1, 2, 3, 4);
        info.source_size = math::Vector2(50.0f, 32.0f);
        info.copy_rect(1, 0);
        info.calc_destination_rect();
    });

    Object_reference drawn = f.drawn(id);
    ASSERT_TRUE(drawn.is_available());
    EXPECT_EQ(drawn->parent.index, f.drawn_world().default_space->root.index);
    geometry::Transform_2d& t = transform(drawn);
    EXPECT_FLOAT_EQ(t.x, 10.0f);
    EXPECT_FLOAT_EQ(t.y, 20.0f);
    EXPECT_FLOAT_EQ(t.z, 2.0f);
    EXPECT_FLOAT_EQ(t.angle, -0.5f);
    EXPECT_FLOAT_EQ(t.scale_x, 2.0f);
    EXPECT_EQ(t.z_order, 5);
    EXPECT_EQ(t.layer_order, 0);
    ASSERT_TRUE(drawn->value.sprite_reference.is_available());
    renderer::Sprite& sprite = *drawn->value.sprite_reference;
    EXPECT_EQ(sprite.texture.get(), texture.get());
    EXPECT_EQ(sprite.color.b, 3);
    EXPECT_EQ(sprite.render_way_type, renderer::Renderer_way_type::translucent);
    // The quad: the destination rectangle, the cell in texture units.
    ASSERT_TRUE(sprite.vertices);
    ASSERT_EQ(sprite.vertices->vertices.size(), 6u);
    Bounds b = bounds(sprite.vertices->vertices);
    EXPECT_FLOAT_EQ(b.x0, -16.0f);
    EXPECT_FLOAT_EQ(b.y0, -16.0f);
    EXPECT_FLOAT_EQ(b.x1, 16.0f);
    EXPECT_FLOAT_EQ(b.y1, 16.0f);
    float u0 = 1e9f;
    for (const auto& v : sprite.vertices->vertices) u0 = std::min(u0, v.u);
    EXPECT_FLOAT_EQ(u0, 50.5f / 128.0f);
    auto* view = dynamic_cast<Game_basic_object_sprite_view_behavior*>(drawn->value.behavior.get());
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->destination_rect.width, 32.0f);

    // Flags fell, except the destination's: only the first rectangle flag falls.
    script.frame([&] {
        const Info& info = f.pool->sprites.at(id);
        EXPECT_EQ(info.dirty, 0);
        EXPECT_EQ(info.position_dirty, 0);
        EXPECT_EQ(info.texture_dirty, 0);
        EXPECT_EQ(info.source_rect_dirty, 0);
        EXPECT_EQ(info.destination_rect_dirty, 1);
        EXPECT_EQ(info.text_dirty, 0);
    });
}

TEST(Game_basic_object_sprite_pool, both_rectangles_changed_rebuild_once_and_the_destination_flag_waits) {
    Sprite_fixture f;
    f.add_texture("pic", 32, 32, 32, 32);
    Script_thread script(f);
    int id = 0;
    script.frame([&] { id = f.add_sprite("pic").id; });
    renderer::Sprite& sprite = *f.drawn(id)->value.sprite_reference;
    // Emptied here, so a rebuild shows as six vertices again.
    auto empty = [&] { sprite.get_vertices_pointer_write()->vertices.clear(); };

    empty();
    script.frame([&] {
        Info& info = f.pool->sprites.at(id);
        info.color = graphics::Color<unsigned char>(9, 9, 9, 9);
        info.color_dirty = info.dirty = 1;
    });
    EXPECT_EQ(sprite.vertices->vertices.size(), 6u);  // the destination flag left up at creation

    empty();
    script.frame([&] {
        Info& info = f.pool->sprites.at(id);
        EXPECT_EQ(info.destination_rect_dirty, 0);
        info.color_dirty = info.dirty = 1;
    });
    EXPECT_EQ(sprite.vertices->vertices.size(), 0u);  // no rectangle changed: no rebuild
}

TEST(Game_basic_object_sprite_pool, a_sprite_created_and_deleted_in_one_frame_leaves_nothing) {
    Sprite_fixture f;
    Script_thread script(f);
    script.frame([] {});
    const uint32_t drawn_before = f.drawn_world().object_tree.pool.live_count();
    const uint32_t script_before = f.script_world().object_tree.pool.live_count();
    script.frame([&] {
        Info& info = f.add_sprite();
        f.delete_sprite(info.id);
    });
    EXPECT_TRUE(f.pool->sprites.empty());
    EXPECT_TRUE(f.pool->objects.empty());
    EXPECT_TRUE(f.pool->queue.empty());
    // The drawn object was built and destroyed; the drawn world's destroy
    // pass (in rendering) has freed it.
    EXPECT_EQ(f.drawn_world().object_tree.pool.live_count(), drawn_before);
    // The script world frees its objects in its own next frame.
    script.frame([] {});
    EXPECT_EQ(f.script_world().object_tree.pool.live_count(), script_before);
}

TEST(Game_basic_object_sprite_pool, a_deleted_sprite_is_cut_from_its_record_until_the_destroy_pass) {
    Sprite_fixture f;
    f.add_texture("pic", 40, 40, 64, 64);
    Script_thread script(f);
    Info* a = nullptr;
    Info* b = nullptr;
    Script_behavior* inner_a = nullptr;
    Object_reference object_a;
    script.frame([&] {
        a = &f.add_sprite("pic");
        b = &f.add_sprite("pic");
        inner_a = Sprite_fixture::inner_of(*a);
        object_a = a->object;
        a->object->value.collision_2d_reference->group_id = 1;
        b->object->value.collision_2d_reference->group_id = 2;
        f.script_world().collision_scene.set_group_pair(1, 2, 1);
    });
    script.frame([&] { f.delete_sprite(a->id); });
    script.frame([&] {
        // Still in the world until this frame's destroy pass, as the script
        // host's frame runs collisions first.
        ASSERT_TRUE(object_a.is_available());
        EXPECT_EQ(Info::get_info(object_a), nullptr);
        inner_a->journal.clear();
        Sprite_fixture::inner_of(*b)->journal.clear();
        world::World_scene& w = f.script_world();
        w.collision_scene.current_space_index = w.default_space->index;
        w.collision_scene.collision_detection_all<world::World_scene::Collision_behavior>();
        EXPECT_TRUE(inner_a->journal.empty());
        EXPECT_EQ(Sprite_fixture::inner_of(*b)->journal, (std::vector<std::string>{"collision"}));
    });
    EXPECT_FALSE(object_a.is_available());
}

TEST(Game_basic_object_sprite_pool, an_id_without_drawn_object_is_logged_and_the_walk_goes_on) {
    Sprite_fixture f;
    Log_capture log;
    Script_thread script(f);
    int ids[3] = {0, 0, 0};
    script.frame([&] {
        ids[0] = f.add_sprite().id;
        ids[1] = f.add_sprite("", true, false).id;  // creation never queued
        ids[2] = f.add_sprite().id;
        for (int id : ids) f.pool->sprites.at(id).set_position(math::Vector3(400.0f + id, 225.0f, 0.0f));
    });
    EXPECT_TRUE(log.has("Debug : illigal id match 2, 3\nsprite_map.end() \n"));
    EXPECT_FALSE(f.drawn(ids[1]).is_available());
    ASSERT_TRUE(f.drawn(ids[2]).is_available());
    EXPECT_FLOAT_EQ(transform(f.drawn(ids[2])).x, 3.0f);

    // A drawn entry without a record puts the walk out of step; the lookup
    // finds the right entry and says so.
    script.frame([&] {
        f.pool->sprites.at(ids[1]).object->value.destroy();
        f.pool->sprites.erase(ids[1]);
        f.pool->objects[ids[1]] = Object_reference();
        f.pool->sprites.at(ids[2]).set_position(math::Vector3(450.0f, 225.0f, 0.0f));
    });
    EXPECT_TRUE(log.has("Debug : illigal id match 3, 2\ncorrected 3"));
    EXPECT_FLOAT_EQ(transform(f.drawn(ids[2])).x, 50.0f);
}

TEST(Game_basic_object_sprite_pool, a_collision_only_sprite_moves_but_draws_nothing) {
    Sprite_fixture f;
    f.add_texture("pic", 32, 32, 32, 32);
    Script_thread script(f);
    int bare = 0, child = 0;
    script.frame([&] {
        Info& info = f.add_sprite("pic", false);
        bare = info.id;
        info.set_position(math::Vector3(500.0f, 125.0f, 0.0f));
        Info& c = f.add_sprite("pic", true, true, info.object);
        child = c.id;
        c.parent_id = bare;
        c.parent_dirty = 1;
    });
    Object_reference drawn = f.drawn(bare);
    ASSERT_TRUE(drawn.is_available());
    EXPECT_FALSE(drawn->value.sprite_reference.is_available());
    EXPECT_FLOAT_EQ(transform(drawn).x, 100.0f);
    EXPECT_FLOAT_EQ(transform(drawn).y, 100.0f);
    // Its children hang below it in the drawn world too, so they follow it.
    Object_reference c = f.drawn(child);
    EXPECT_EQ(c->parent.index, drawn.index);
    EXPECT_TRUE(c->value.sprite_reference.is_available());

    script.frame([&] {
        Info& info = f.pool->sprites.at(child);
        info.parent_id = 0;
        info.parent_dirty = info.dirty = 1;
    });
    EXPECT_EQ(f.drawn(child)->parent.index, f.drawn_world().default_space->root.index);

    // Two sprites made each other's parent: records apply in id order, and
    // the second move would close a loop, so that sprite stays where it is.
    script.frame([&] {
        Info& c = f.pool->sprites.at(child);
        c.parent_id = bare;
        c.parent_dirty = c.dirty = 1;
        Info& info = f.pool->sprites.at(bare);
        info.parent_id = child;
        info.parent_dirty = info.dirty = 1;
    });
    EXPECT_EQ(f.drawn(bare)->parent.index, f.drawn(child).index);
    EXPECT_EQ(f.drawn(child)->parent.index, f.drawn_world().default_space->root.index);
}

TEST(Game_basic_object_sprite_pool, a_text_sprite_builds_its_texture_once_and_redraws_on_change) {
    Texture_renderer texture_renderer;
    Sprite_fixture f(&texture_renderer);
    Script_thread script(f);
    const size_t made_before = texture_renderer.made.size();  // the frame-rate label's
    int id = 0;
    script.frame([&] {
        Info& info = f.add_sprite();
        id = info.id;
        info.render_way_type = 0;
        info.text_texture = 1;
        info.text = "hello";
        info.set_source_rect(graphics::Rect<float>(0.0f, 0.0f, 100.0f, 20.0f));
    });
    ASSERT_EQ(texture_renderer.made.size(), made_before + 1);
    Counting_texture* texture = texture_renderer.made.back();
    renderer::Sprite& sprite = *f.drawn(id)->value.sprite_reference;
    EXPECT_EQ(sprite.texture.get(), texture);
    auto* loader = dynamic_cast<renderer::Texture_loader_standard_font_device*>(texture->get_loader());
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->text, "hello");
    EXPECT_EQ(loader->point_size, 20u);
    EXPECT_EQ(loader->kerning, 0u);
    EXPECT_EQ(loader->interline_spacing, 2u);
    EXPECT_EQ(loader->area.width, 100);
    EXPECT_EQ(loader->area.y, 12);  // the texture-space row of the source rectangle
    EXPECT_EQ(texture->inits, 1);
    EXPECT_EQ(texture->uploads, 2);  // the first build, then one redraw

    script.frame([] {});
    EXPECT_EQ(texture->uploads, 2);

    script.frame([&] {
        Info& info = f.pool->sprites.at(id);
        info.text = "bye";
        info.text_dirty = info.dirty = 1;
        info.font_point_size = 30;
        info.font_point_size_dirty = 1;
    });
    EXPECT_EQ(texture_renderer.made.size(), made_before + 1);
    EXPECT_EQ(texture->inits, 1);
    EXPECT_EQ(texture->uploads, 3);
    EXPECT_EQ(loader->text, "bye");
    EXPECT_EQ(loader->point_size, 30u);
}

TEST(Game_basic_object_sprite_pool, collision_display_outlines_shapes_in_red_until_deletion) {
    Sprite_fixture f;
    f.add_texture("box", 32, 32, 32, 32);
    Script_thread script(f);
    int id = 0;
    script.frame([&] {
        Info& info = f.add_sprite("box");
        id = info.id;
        info.set_position(math::Vector3(410.0f, 205.0f, 0.0f));
    });
    EXPECT_TRUE(lines_of(f).empty());

    script.frame([&] { f.pool->draw_collision_mode = 1; });
    ASSERT_EQ(lines_of(f).size(), 8u);
    for (const auto& v : lines_of(f)) {
        EXPECT_EQ(v.r, 255);
        EXPECT_EQ(v.g, 0);
        EXPECT_EQ(v.b, 0);
        EXPECT_EQ(v.a, 255);
    }
    Bounds b = bounds(lines_of(f));
    EXPECT_FLOAT_EQ(b.x0, -6.0f);
    EXPECT_FLOAT_EQ(b.y0, 4.0f);
    EXPECT_FLOAT_EQ(b.x1, 26.0f);
    EXPECT_FLOAT_EQ(b.y1, 36.0f);

    // Destroyed but not yet deleted: no longer synced, still outlined.
    script.frame([&] {
        Info& info = f.pool->sprites.at(id);
        info.destroyed = 1;
        info.set_position(math::Vector3(0.0f, 0.0f, 0.0f));
    });
    EXPECT_EQ(lines_of(f).size(), 8u);
    EXPECT_FLOAT_EQ(transform(f.drawn(id)).x, 10.0f);

    script.frame([&] { f.delete_sprite(id); });
    EXPECT_TRUE(lines_of(f).empty());

    script.frame([&] {
        f.add_sprite("box");
        f.pool->draw_collision_mode = 0;
    });
    EXPECT_TRUE(lines_of(f).empty());
}

// Many frames posted at once, so the script thread writes records, maps and
// queue while the main thread steps and draws the previous frame; the thread
// sanitizer build checks that the main thread reads them only in the window.
TEST(Game_basic_object_sprite_pool, script_writes_and_main_thread_syncs_never_overlap) {
    Texture_renderer texture_renderer;
    Sprite_fixture f(&texture_renderer);
    f.add_texture("pic", 32, 32, 32, 32);
    Script_thread script(f);
    std::vector<int> live;
    std::vector<std::function<void()>> frames;
    for (int n = 0; n < 120; ++n) {
        frames.push_back([&, n] {
            if (n % 3 == 0) {
                Info& info = f.add_sprite(n % 2 == 0 ? "pic" : "", n % 4 != 0);
                info.text_texture = n % 5 == 0 ? 1 : 0;
                info.text = "t" + std::to_string(n);
                live.push_back(info.id);
            }
            if (n % 7 == 6 && !live.empty()) {
                f.delete_sprite(live.front());
                live.erase(live.begin());
            }
            f.pool->draw_collision_mode = n % 2;
            for (int id : live) {
                Info& info = f.pool->sprites.at(id);
                info.set_position(math::Vector3(static_cast<float>(n), static_cast<float>(id), 0.0f));
                info.set_rotation(static_cast<float>(n) * 0.01f);
                info.copy_rect(n % 3, 0);
                info.text = "frame " + std::to_string(n);
                info.text_dirty = 1;
            }
        });
    }
    script.frames(std::move(frames));
    script.frame([&] {
        ASSERT_EQ(f.pool->objects.size(), live.size());
        for (int id : live) {
            EXPECT_EQ(f.pool->sprites.count(id), 1u);
            EXPECT_EQ(f.pool->objects.count(id), 1u);
        }
    });
    for (int id : live) EXPECT_FLOAT_EQ(transform(f.drawn(id)).x, 119.0f - 400.0f);
}

TEST(Game_basic_object_sprite_pool, a_texture_without_its_image_draws_nothing_until_the_image_is_there) {
    Sprite_fixture f;
    // A failed or late decode: the texture is there, its sizes are 0.
    auto texture = f.add_texture("late", 0, 0, 0, 0);
    Script_thread script(f);
    int id = 0;
    auto cell = [&](Info& info) {
        info.source_size = math::Vector2(16.0f, 8.0f);
        info.destination_size = math::Vector2(16.0f, 8.0f);
        info.copy_rect(1, 0);
        info.calc_destination_rect();
    };
    script.frame([&] {
        Info& info = f.add_sprite("late");
        id = info.id;
        cell(info);
    });
    ASSERT_TRUE(f.drawn(id)->value.sprite_reference.is_available());
    renderer::Sprite& sprite = *f.drawn(id)->value.sprite_reference;
    auto check_quad = [&](float width, float height) {
        ASSERT_TRUE(sprite.vertices);
        ASSERT_EQ(sprite.vertices->vertices.size(), 6u);
        for (const auto& v : sprite.vertices->vertices)
            for (float c : {v.x, v.y, v.u, v.v}) ASSERT_TRUE(std::isfinite(c)) << c;
        Bounds b = bounds(sprite.vertices->vertices);
        EXPECT_FLOAT_EQ(b.x1 - b.x0, width);
        EXPECT_FLOAT_EQ(b.y1 - b.y0, height);
    };
    check_quad(0.0f, 0.0f);

    // A rebuild through the sync while the image is still missing.
    script.frame([&] { cell(f.pool->sprites.at(id)); });
    check_quad(0.0f, 0.0f);

    // The image arrives: the next sync builds the quad, with nothing changed
    // on the script side.
    texture->set_width(64);
    texture->set_height(32);
    texture->set_original_width(64);
    texture->set_original_height(32);
    script.frame([] {});
    check_quad(16.0f, 8.0f);
    float u0 = 1e9f;
    for (const auto& v : sprite.vertices->vertices) u0 = std::min(u0, v.u);
    EXPECT_FLOAT_EQ(u0, 16.5f / 64.0f);
    script.frame([&] { EXPECT_EQ(f.pool->sprites.at(id).source_rect_dirty, 0); });
}

// Deleting the head of a chain queues the deletion of every sprite of it,
// head first, as the script side does; the sync marks each object of both
// worlds once, without a line for the ones an ancestor's deletion marked.
TEST(Game_basic_object_sprite_pool, deleting_the_head_of_a_long_chain_marks_each_object_once) {
    const int length = 3000;
    Sprite_fixture f;
    Script_thread script(f);
    script.frame([] {});
    const uint32_t script_before = f.script_world().object_tree.pool.live_count();
    std::vector<int> ids;
    std::vector<Object_reference> chain;
    script.frame([&] {
        Object_reference parent;
        for (int i = 0; i < length; ++i) {
            Info& info = f.add_sprite("", true, true, parent);
            // The drawn objects follow, as the script API's add_child asks.
            if (parent.is_available()) {
                info.parent_id = ids.back();
                info.parent_dirty = 1;
                info.dirty = 1;
            }
            ids.push_back(info.id);
            chain.push_back(info.object);
            parent = info.object;
        }
    });
    ASSERT_EQ(f.pool->objects.size(), static_cast<size_t>(length));
    std::vector<Object_reference> drawn_chain;
    for (int id : ids) drawn_chain.push_back(f.drawn(id));
    ASSERT_TRUE(drawn_chain.back().is_available());
    EXPECT_EQ(drawn_chain.back()->parent.index, drawn_chain[drawn_chain.size() - 2].index);
    Log_capture log;
    script.frame([&] {
        for (int id : ids) f.delete_sprite(id);
    });
    int marked = 0;
    for (const Object_reference& o : chain) marked += o.is_available() && o->value.is_destroyed() ? 1 : 0;
    EXPECT_EQ(marked, length);
    // The drawn world's destroy pass in the sync's frame has freed its chain.
    for (const Object_reference& o : drawn_chain) EXPECT_FALSE(o.is_available());
    int repeats = 0;
    {
        std::lock_guard<std::mutex> hold(log.lock);
        for (const std::string& line : log.lines) repeats += line.find("already traverser->destroy_called") != std::string::npos;
    }
    EXPECT_EQ(repeats, 0);
    EXPECT_TRUE(f.pool->sprites.empty());
    EXPECT_TRUE(f.pool->objects.empty());
    script.frame([] {});
    EXPECT_EQ(f.script_world().object_tree.pool.live_count(), script_before);
}

}  // namespace
}  // namespace zlt::test
