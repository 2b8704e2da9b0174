#pragma once
// The script side of sprites on the real host, API and basic library: test
// images in the root scene's texture pool, the sprite pool and both worlds.
// Engine state is read by the test thread only between frames, once the
// script worker has handed over the frame the last sync started (or, for the
// script side against the drawn side, from between_frames).
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <string>

#include "game_basic/mruby_common/script_fixture.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "renderer/texture_pool.h"
#include "renderer/texture_standard.h"
#include "world/world_scene.h"

namespace zlt::test {

class Sprite_script_fixture : public Script_fixture {
protected:
    using Info = game_basic::Game_basic_object_sprite_info;
    using Pool = game_basic::Game_basic_object_sprite_pool;

    // An 800 x 450 project in a window of its size: window pixels are
    // script coordinates.
    void SetUp() override {
        screen_width = 800;
        screen_height = 450;
        Script_fixture::SetUp();
        root->set_viewport(800, 450);
        load_library();
        ASSERT_TRUE(drain());
        pool = static_cast<Pool*>(root->find_object(Pool::get_default_name()));
        ASSERT_NE(pool, nullptr);
    }

    // A w x h image in a pw x ph texture, under `name` in the texture pool.
    void add_texture(const std::string& name, unsigned w, unsigned h, unsigned pw = 0, unsigned ph = 0) {
        boost::shared_ptr<renderer::Texture_base> t(
            new renderer::Texture_standard(&root->base_renderer, &root->base_renderer.get_renderer_resources()));
        t->set_width(pw != 0 ? pw : w);
        t->set_height(ph != 0 ? ph : h);
        t->set_original_width(w);
        t->set_original_height(h);
        root->get_texture_pool()->add(name, t);
    }

    // The record of a sprite id; fails the test when there is none.
    Info& info(int id) {
        auto found = pool->sprites.find(id);
        EXPECT_NE(found, pool->sprites.end()) << "no record " << id;
        if (found == pool->sprites.end()) return pool->sprites[-1];
        return found->second;
    }
    int id_of(const std::string& name) {
        auto found = pool->names.find(name);
        return found != pool->names.end() ? found->second : 0;
    }

    // Main-thread frames until the script worker has handed over `count`
    // script frames more (a main frame that finds the worker busy gets none).
    bool script_frames(int count) {
        const uint64_t target = host->get_frame_count() + static_cast<uint64_t>(count);
        return frames_until([this, target] { return host->get_frame_count() >= target; }, 4 * count + 100);
    }

    // `count` script frames back to back: a job on the script worker blocks
    // in them as a blocking script call does, so every main frame gets one.
    bool blocking_frames(int count) {
        Host* script_host = host;
        const uint64_t target = host->get_frame_count() + static_cast<uint64_t>(count);
        auto done = std::make_shared<std::atomic<int>>(0);
        host->add_callback([script_host, target, done] {
            script_host->wait_frames([script_host, target] { return script_host->get_frame_count() >= target; });
            done->store(1);
        });
        return frames_until([done] { return done->load() != 0; }, 4 * count + 100);
    }

    // What the host's error path recorded since the test began.
    const std::string& errors() { return host->get_error_text(); }

    world::World_scene& script_world() { return *root->get_second_world(); }
    world::World_scene& drawn_world() { return *root->get_first_world(); }

    // A touch at window pixel (x, y) for the script world, then one script frame.
    void touch(int phase, int x, int y) {
        framework::Event_touch e;
        e.phase = phase;
        e.x = x;
        e.y = y;
        if (phase == framework::Event_touch::Phase::Down) root->touch_down(e);
        if (phase == framework::Event_touch::Phase::Move) root->touch_move(e);
        if (phase == framework::Event_touch::Phase::Up) root->touch_up(e);
        script_frames(1);
    }

    Pool* pool = nullptr;
};

}  // namespace zlt::test
