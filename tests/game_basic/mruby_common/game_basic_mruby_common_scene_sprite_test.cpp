// The scene methods that make and destroy sprites and store their events,
// on a scene and on Object.
#include "game_basic/mruby_common/game_basic_mruby_common_sprite.h"
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

// Each test starts with two sprites on one texture: $a made through a scene object and $b through
// the method on Object, so both ways in are covered.
class Scene_sprite_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        add_texture("box", 32, 32);
        ASSERT_TRUE(
            run("$scene = ZoltaCommonScene.new; $a = $scene.add(:image, texture: :box, name: :a); "
                "$b = scene_add(:image, texture: :box, name: :b)"));
    }
};

TEST_F(Scene_sprite_test, TheTablesMadeAtInit) {
    // Only the class of the sprite table is compared, because the fixture's two sprites are
    // already in it; the template table is still empty.
    EXPECT_EQ(query("[ZoltaCommonTable[:sprite_table].class, ZoltaCommonTable[:sprite_template_table]]"), "[Hash, {}]");
    // A sprite made through a scene remembers that scene, while one made through Object has nil
    // there.
    EXPECT_EQ(query("[$a.instance_eval { @scene }.equal?($scene), $b.instance_eval { @scene }]"), "[true, nil]");
}

TEST_F(Scene_sprite_test, EventStoresReplacesAndAnswersNilForWhatItCannotFind) {
    const std::string a = std::to_string(id_of("a"));
    EXPECT_EQ(query("$scene.event(:a, :on_click) { 1 }.equal?($scene)"), "true");
    // Object's method reaches a sprite that the scene made, and the second proc replaces the first
    // under the same key: the call gives 2, not 1.
    EXPECT_EQ(query("p2 = proc { 2 }; scene_event(:a, :on_click, &p2); "
                    "ZoltaCommonTable[:sprite_table][" +
                    a + "][:event][:on_click].call"),
              "2");
    EXPECT_EQ(query("$scene.event(:nobody, :on_click) { }"), "nil");
    // With 5 in place of the event Hash there is nowhere to store the block, and the method
    // answers nil instead of raising.
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_table][" + a + "][:event] = 5; $scene.event(:a, :on_click) { }"), "nil");
    EXPECT_EQ(query("$scene.event(:a)"), "raised ArgumentError: wrong number of arguments (given 1, expected 2)");
}

TEST_F(Scene_sprite_test, DeleteByNameAndDeleteAll) {
    EXPECT_EQ(query("[$scene.delete(:nobody).equal?($scene), $a.instance_eval { @destroyed }]"), "[true, nil]");
    // Deleting marks the sprite at once, but the pool is checked only after a script frame has
    // passed.
    EXPECT_EQ(query("$scene.delete(:a); [$a.instance_eval { @destroyed }, $b.instance_eval { @destroyed }]"),
              "[true, nil]");
    ASSERT_TRUE(script_frames(1));
    EXPECT_EQ(pool->sprites.size(), 1u);
    // $c becomes a child of $b, so delete_all has to mark a parent and its child alike.
    ASSERT_TRUE(run("$c = $scene.add(:image, texture: :box, name: :c); $b.add_child($c)"));
    EXPECT_EQ(query("$scene.delete_all.equal?($scene) && [$b, $c].map { |s| s.instance_eval { @destroyed } }"),
              "[true, true]");
    ASSERT_TRUE(script_frames(1));
    EXPECT_TRUE(pool->sprites.empty());
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_table]"), "{}");
}

TEST_F(Scene_sprite_test, DeleteAllSpritesForTheSceneChange) {
    auto done = std::make_shared<std::atomic<int>>(0);
    Host* script_host = host;
    // The native function works on the script state, so it runs as a host callback and not on the
    // test's thread. The shared flag stays alive even if the callback runs after the wait has
    // given up.
    host->add_callback([script_host, done] {
        game_basic::Game_basic_mruby_common_sprite::delete_all_sprites(*State::of(script_host));
        done->store(1);
    });
    ASSERT_TRUE(frames_until([done] { return done->load() != 0; }));
    EXPECT_EQ(query("[$a, $b].map { |s| s.instance_eval { @destroyed } }"), "[true, true]");
}

TEST_F(Scene_sprite_test, WhileTheHostStopsTheMethodsGiveNil) {
    auto answers = std::make_shared<std::string>();
    auto done = std::make_shared<std::atomic<int>>(0);
    Host* script_host = host;
    // The script worker's own stop flag, as a stop raises it, read by the methods.
    host->add_callback([script_host, answers, done] {
        // Raised and lowered within one callback, so the flag is back at 0 before the worker goes
        // on to other work.
        script_host->get_worker_thread()->stop_requested.store(1);
        mrb_state* mrb = script_host->get_mrb();
        mrb_value result = mrb_load_string(mrb,
                                           "[scene_add(:image, texture: :box), $scene.delete_all, "
                                           "$a.set_rotation(1), $a.get_position].inspect");
        // A script that raised gives no String here; the answer then stays empty and the
        // comparison below fails.
        if (mrb_string_p(result)) answers->assign(RSTRING_PTR(result), RSTRING_LEN(result));
        script_host->get_worker_thread()->stop_requested.store(0);
        done->store(1);
    });
    ASSERT_TRUE(frames_until([done] { return done->load() != 0; }));
    EXPECT_EQ(*answers, "[nil, nil, nil, nil]");
    // Still the fixture's two sprites: scene_add made none and delete_all removed none.
    EXPECT_EQ(pool->sprites.size(), 2u);
}

}  // namespace
}  // namespace zlt::test
