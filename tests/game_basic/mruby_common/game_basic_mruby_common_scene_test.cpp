// Scenes with the real host, basic library and root scene: definition,
// change, redefinition, texture sizes of missing textures, and receivers and
// calls the start-up protocol refuses.
#include <string>

#include "game_basic/mruby_common/game_fixture.h"
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

// Defines scenes from script text, changes between them, and reads the outcome back through query,
// the log and the script tables. SetUp loads the library first, then reopens ZoltaCommonScene to
// expose event and name, and empties $log, in which blocks leave a trace when they run. A second
// fixture adds sprite support for the test of what a change destroys. Refused calls are checked
// from both sides: by the result they return and by the tables and $log staying as they were.
class Scene_test : public Game_fixture {
protected:
    void SetUp() override {
        Game_fixture::SetUp();
        load_library();
        ASSERT_TRUE(run("class ZoltaCommonScene; attr_reader :event, :name; end\n$log = []"));
    }
};

// The block stores its argument in $given, so three references can be compared by identity: the
// object handed to the block, the game's current scene and the one in the scene table.
TEST_F(Scene_test, change_runs_the_block_with_the_scene_object_and_logs) {
    ASSERT_TRUE(run_in(7, "scene(:title) { |s| $log << s.name; $given = s }\nscene_change(:title)"));
    EXPECT_EQ(query("$log"), "[:title]");
    EXPECT_EQ(query("game.get_current_scene.equal?($given)"), "true");
    EXPECT_EQ(query("$given.equal?(ZoltaCommonTable[:scene_table][:title][:scene])"), "true");
    const std::string log = log_text();
    const size_t change = log.find("Info : scene_change title\n");
    ASSERT_NE(change, std::string::npos) << log;
    // Searching from the position of the first line proves the order of the two entries, not just
    // that both exist.
    EXPECT_NE(log.find("Info : scene_change end\n", change), std::string::npos) << log;

    // Again to the current scene: the block runs again with the same object.
    EXPECT_EQ(query("ZoltaCommonScene.new.change(:title).class"), "ZoltaCommonScene");
    EXPECT_EQ(query("$log"), "[:title, :title]");
    EXPECT_EQ(query("game.get_current_scene.equal?($given)"), "true");
}

class Scene_sprites_test : public Sprite_script_fixture {};

TEST_F(Scene_sprites_test, a_change_destroys_every_sprite_an_unknown_name_none) {
    add_texture("box", 32, 32);
    ASSERT_TRUE(run("scene(:title) { |s| $made = s.add(:image, texture: :box, name: :inside) }\n"
                    "$before = scene_add(:image, texture: :box, name: :before)"));
    // The lookup fails before any sprite is touched, so $before keeps @destroyed at nil.
    ASSERT_TRUE(run("scene_change(:nope)"));
    EXPECT_EQ(query("$before.instance_eval { @destroyed }"), "nil");
    ASSERT_TRUE(run("scene_change(:title)"));
    // $made is added inside the block and survives, so the old sprites are destroyed before the
    // block runs.
    EXPECT_EQ(query("[$before.instance_eval { @destroyed }, $made.instance_eval { @destroyed }]"), "[true, nil]");
    // $first holds on to the earlier sprite, because the second run of the block overwrites $made.
    // A change to the scene that is already current clears its sprites too.
    ASSERT_TRUE(run("$first = $made\nscene_change(:title)"));
    EXPECT_EQ(query("[$first, $made].map { |s| s.instance_eval { @destroyed } }"), "[true, nil]");
}

TEST_F(Scene_test, an_unknown_or_empty_scene_changes_nothing) {
    // :bare is defined without a block, which makes it a known name that still cannot be changed
    // to.
    ASSERT_TRUE(run("scene(:title) { }\nscene_change(:title)\n$title = game.get_current_scene\nscene(:bare)"));
    EXPECT_EQ(query("scene_change(:nope)"), "nil");
    EXPECT_NE(log_text().find("Error : scene not found. nope\n"), std::string::npos);
    EXPECT_EQ(query("scene_change(:bare)"), "nil");
    EXPECT_EQ(query("scene_change('bare')"), "nil");
    EXPECT_EQ(query("game.get_current_scene.equal?($title)"), "true");
    // The refusal comes before the start line is logged, so a failed change leaves no such entry.
    EXPECT_EQ(log_text().find("scene_change bare"), std::string::npos);
}

TEST_F(Scene_test, defining_again_brings_a_new_scene_object) {
    ASSERT_TRUE(run("scene(:title) { |s| s.loading { } }\nscene_change(:title)\n"
                    "$old = ZoltaCommonTable[:scene_table][:title][:scene]\n"
                    "scene('title') { $log << 'second' }\n$new = ZoltaCommonTable[:scene_table][:title][:scene]"));
    EXPECT_EQ(query("$old.equal?($new)"), "false");
    // The first block would add a loading handler to the old object; the new object starts with an
    // empty event Hash. The String 'title' lands under the same Symbol key.
    EXPECT_EQ(query("[$new.name, $new.event]"), "[:title, {}]");
    EXPECT_EQ(query("ZoltaCommonTable[:scene_table][:title][:name]"), ":title");
    ASSERT_TRUE(run("scene_change(:title)"));
    // One entry shows that defining a scene does not run its block; only the change does.
    EXPECT_EQ(query("$log"), "[\"second\"]");
}

TEST_F(Scene_test, refused_receivers_and_missing_blocks_register_nothing) {
    struct Row {
        const char* call;
        const char* result;
        const char* log_line;  // empty: none expected
    };
    const Row rows[] = {
        {"ZoltaCommonScene.new.loading { |l| $log << 'ran' }", "nil", "Error : scene loading/on_init: the receiver"},
        {"ZoltaCommonScene.new.on_init { $log << 'ran' }", "nil", "Error : scene loading/on_init: the receiver"},
        {"s = ZoltaCommonScene.new; class << s; def set; @event = {}; @name = 'title'; end; end; s.set; "
         "s.on_init { $log << 'ran' }",
         "nil", "Error : scene loading/on_init: the receiver"},
        {"scene(:t) { }; ZoltaCommonTable[:scene_table][:t][:scene].loading",
         "raised ArgumentError: no block given", ""},
        {"scene(:t) { }; ZoltaCommonTable[:scene_table][:t][:scene].on_init", "raised ArgumentError: no block given",
         ""},
        {"game.loading", "raised ArgumentError: no block given", ""},
        {"game.on_init", "raised ArgumentError: no block given", ""},
        {"ZoltaCommonScene.new.get_texture_width(:missing)", "nil", ""},
        {"ZoltaCommonScene.new.get_texture_height('missing')", "nil", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(query(row.call), row.result) << row.call;
        // An empty log_line starts with the terminating zero, so those rows check the result only.
        if (row.log_line[0] != '\0') {
            EXPECT_NE(log_text().find(row.log_line), std::string::npos) << row.call;
        }
    }
    // Frames give any wrongly registered handler the chance to run before $log and both event
    // tables are checked.
    ASSERT_TRUE(script_frames(5));
    EXPECT_EQ(query("[$log, ZoltaCommonTable[:game_events], ZoltaCommonTable[:game_loading_events]]"),
              "[[], {}, {}]");
}

}  // namespace
}  // namespace zlt::test
