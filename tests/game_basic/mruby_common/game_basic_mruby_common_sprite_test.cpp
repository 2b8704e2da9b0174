// The sprite methods of ZoltaCommonSprite and those that find a sprite by
// name: placement, appearance, hierarchy, vertices, data, events, commands.
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

// Most tests are tables of Ruby code and expected inspect strings run by check(). The others run a
// script and then compare the engine's record, found through id_of() and info(), with the values
// the script set.
class Sprite_method_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        // The fixture must be up before textures are added, and the textures must exist before $s
        // is made, because a sprite takes its default size and centre offset from its texture: 64
        // px gives an offset of 32.
        Sprite_script_fixture::SetUp();
        add_texture("img", 64, 64);
        add_texture("cell", 32, 32);
        ASSERT_TRUE(
            run("$scene = ZoltaCommonScene.new; def make(name, params = {}); "
                "$scene.add(:image, { texture: :img, name: name }.merge(params)); end; "
                "$s = make(:s, center_offset: [10, 20])"));
    }

    // Each row: Ruby run on a fresh sprite $t (texture img, centre offset 32, 32), then its expected inspect.
    struct Row {
        const char* code;
        const char* expected;
    };
    // Each row makes its own $t under the same name, so settings do not leak from one row to the
    // next. An exception is returned as text starting with "raised", which lets a row expect an
    // error like any other answer.
    void check(const Row* rows, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(rows[i].code);
            EXPECT_EQ(query("$t = make(:t); " + std::string(rows[i].code)), rows[i].expected);
        }
    }
};

TEST_F(Sprite_method_test, PlacementAndAppearance) {
    const Row rows[] = {
        {"$t.set_center_position(0, 0); $t.get_center_position", "[0.0, 0.0]"},
        {"$s.set_position(5, 5); [$s.get_center_position, $s.get_position]", "[[15.0, 25.0], [5.0, 5.0]]"},
        {"$t.set_rotation(3.14159).get_rotation.round(5)", "3.14159"},
        {"$t.set_scale(2, 3); $t.get_scale", "[2.0, 3.0]"},
        {"$t.set_color(256, 0, 300, -1); $t.get_color", "[0, 0, 44, 255]"},
        {"$t.set_color(12.9, 1, 2, 3); $t.get_color", "[12, 1, 2, 3]"},
        {"$t.set_center_offset(4, 6); [$t.get_center_offset, $t.get_dest_size]", "[[4.0, 6.0], [64.0, 64.0]]"},
        {"$t.set_src_size(16, 8); $t.get_src_size", "[16.0, 8.0]"},
        {"$t.set_dest_size(10, 12); $t.get_dest_size", "[10.0, 12.0]"},
        {"[$t.set_visible(0).get_visible, $t.set_visible(nil).get_visible, $t.set_visible(false).get_visible]",
         "[true, false, false]"},
        {"$t.set_render_way_type(:multiply).equal?($t)", "true"},
        {"$t.get_texture_name", ":img"},
        {"$t.set_position('a', 1)", "raised TypeError: String cannot be converted to Float"},
        {"$t.set_position(1, 2.5); $t.get_position", "[1.0, 2.5]"},
        {"$t.set_position(*[3, 4.5]); $t.get_position", "[3.0, 4.5]"},
        {"$t.set_scale(1.5, nil)", "raised TypeError: can't convert nil into Float"},
        {"$t.set_position(1, 2, 3)", "raised ArgumentError: wrong number of arguments (given 3, expected 2)"},
        {"$t.set_color(1, 2, 3)", "raised ArgumentError: wrong number of arguments (given 3, expected 4)"},
    };
    check(rows, sizeof(rows) / sizeof(rows[0]));
    Info& t = info(id_of("t"));
    EXPECT_EQ(t.render_way_type, 1);
    // The destination rectangle starts at minus the centre offset, so half of the 64 px texture
    // gives -32 on both axes.
    EXPECT_FLOAT_EQ(t.destination_rect.x, -32.0f);
    EXPECT_FLOAT_EQ(t.destination_rect.y, -32.0f);
}

// Scripts measure from the left-top corner with y down, and the record from the centre of an 800 x
// 450 area with y up. A script point (x, y) is stored as (x - 400, 225 - y), so (0, 0) becomes
// (-400, 225), and the angle changes its sign for the same reason.
TEST_F(Sprite_method_test, RecordAndScriptWorldFollowTheSetters) {
    ASSERT_TRUE(
        run("$t = make(:t); $t.set_center_position(0, 0); $t.set_rotation(3.14159); $t.set_scale(2, 3); "
            "$t.copy_rect(2, 1); $t.set_render_way_type(:sub); $p = make(:p, center_offset: [16, 16]); "
            "$c = make(:c); $p.add_child($c); $c.set_center_position(0, 0)"));
    Info& t = info(id_of("t"));
    EXPECT_FLOAT_EQ(t.position.x, -400.0f);
    EXPECT_FLOAT_EQ(t.position.y, 225.0f);
    EXPECT_FLOAT_EQ(t.object->value.transform_2d_reference->value.angle, -3.14159f);
    EXPECT_FLOAT_EQ(t.scale.z, 1.0f);
    // Cell 2 of 32 px starts at 64 and is moved in by half a texel to 64.5. The width is one texel
    // short, 31, so that filtering does not pick up the neighbouring cell.
    EXPECT_FLOAT_EQ(t.source_rect.x, 64.5f);
    EXPECT_FLOAT_EQ(t.source_rect.y, 32.5f);
    EXPECT_FLOAT_EQ(t.source_rect.width, 31.0f);
    EXPECT_EQ(t.render_way_type, 3);
    Info& c = info(id_of("c"));
    // A child is placed from its parent's left-top corner but stored from the parent's centre.
    // With an offset of 16, the script's (0, 0) becomes (-16, 16).
    EXPECT_FLOAT_EQ(c.position.x, -16.0f);
    EXPECT_FLOAT_EQ(c.position.y, 16.0f);
    EXPECT_EQ(c.parent_id, id_of("p"));
    // The scene-level setter keeps z; the instance setters make it 0.
    t.position.z = 7.0f;
    ASSERT_TRUE(run("$scene.set_center_position(:t, 1, 2)"));
    EXPECT_FLOAT_EQ(info(id_of("t")).position.z, 7.0f);
    ASSERT_TRUE(run("$t.set_position(1, 2)"));
    EXPECT_FLOAT_EQ(info(id_of("t")).position.z, 0.0f);
}

// By name, a getter answers nil for an unknown sprite, while a setter still returns the scene so
// that calls can be chained. Places come back as a Hash here, unlike the Array given by the
// sprite's own methods.
TEST_F(Sprite_method_test, ByNameOnScenesAndObject) {
    const Row rows[] = {
        {"$scene.get_center_position(:t)", "{:x=>400.0, :y=>225.0}"},
        {"$scene.set_center_position(:t, 3, 4).equal?($scene) && get_center_position(:t)", "{:x=>3.0, :y=>4.0}"},
        {"$scene.get_center_position(:nobody)", "nil"},
        {"$scene.set_center_position(:nobody, 1, 1).equal?($scene)", "true"},
        {"$scene.set_sprite_data(:t, :hp, 3).equal?($scene) && $scene.get_sprite_data(:t, :hp)", "3"},
        {"$t.set_data(:mp, [1]); [$scene.get_sprite_data(:t, :mp).equal?($t.get_data(:mp)), $t.get_data(:none)]",
         "[true, nil]"},
        {"$scene.get_sprite_data(:ghost, :hp)", "nil"},
        {"$scene.get_sprite(:t) { |s| s.set_rotation(1.0) }.get_rotation", "1.0"},
        {"$scene.get_sprite(:ghost)", "nil"},
    };
    check(rows, sizeof(rows) / sizeof(rows[0]));
    // An unknown name raises nothing. It only leaves a message in the log, which collects those of
    // all the rows above.
    const std::string& text = errors();
    EXPECT_NE(text.find("get_sprite_position, cannot find nobodysprite."), std::string::npos) << text;
    EXPECT_NE(text.find("get_sprite_data, cannot find ghostsprite."), std::string::npos) << text;
}

// A child's place reads the same before and after it joins or leaves a parent, because the number
// is kept and only its origin changes. Adding a sprite to itself, adding its own parent or adding
// a deleted sprite is refused with nil, so no cycle can form. A child deleted in the same script
// is still counted.
TEST_F(Sprite_method_test, Hierarchy) {
    const Row rows[] = {
        {"$p = make(:p, center_offset: [16, 16]); $t.set_center_position(10, 10); $p.add_child($t); "
         "[$t.get_center_position, $t.get_parent.equal?($p)]",
         "[[10.0, 10.0], true]"},
        {"$p = make(:p, center_offset: [16, 16]); $t.set_center_position(10, 10); $p.add_child($t); "
         "$t.remove_from_parent; [$t.get_center_position, $t.get_parent, $p.get_children]",
         "[[10.0, 10.0], nil, []]"},
        {"b = make(:b); c = make(:c); a = make(:a); [b, c, a].each { |k| $t.add_child(k) }; c.remove_from_parent; "
         "$t.get_children.map(&:get_texture_name).size",
         "2"},
        {"b = make(:b); $t.add_child(b); b.delete; $t.get_children.size", "1"},
        {"$t.add_child(5)", "raised TypeError: add_child takes a ZoltaCommonSprite, not Integer"},
        {"$t.add_child($t)", "nil"},
        {"c = make(:c); $t.add_child(c); c.add_child($t)", "nil"},
        {"c = make(:c); c.delete; $t.add_child(c)", "nil"},
        {"[$t.get_parent, $t.get_children]", "[nil, []]"},
    };
    check(rows, sizeof(rows) / sizeof(rows[0]));
    // Removing the middle one of three children leaves the others in the order in which they were
    // added, neither sorted nor with the last one moved into the gap.
    EXPECT_EQ(query("x = make(:x); [:b, :c, :a].map { |n| make(n).tap { |k| x.add_child(k) } }; "
                    "x.get_children[1].remove_from_parent; x.get_children.map { |k| k.instance_eval { @name } }"),
              "[:b, :a]");
}

TEST_F(Sprite_method_test, VertexLists) {
    // Six numbers make three points, but eight colour values cover only two, so two vertices are
    // built: the shortest list decides.
    ASSERT_TRUE(run("$t = make(:t); $t.set_lines([0, 0, 100, 0, 100, 50], [255, 0, 0, 255, 0, 255, 0, 255])"));
    Info& t = info(id_of("t"));
    ASSERT_EQ(t.vertices.size(), 2u);
    EXPECT_EQ(t.primitive_type, 1);
    EXPECT_FLOAT_EQ(t.vertices[1].x, 100.0f);
    EXPECT_EQ(t.vertices[1].g, 255);
    EXPECT_EQ(t.vertices[0].r, 255);
    // Seven coordinates give three whole points and the odd one is dropped. Twelve colour values
    // also cover three and ten texture values five, so three vertices remain, with 300 stored as
    // 44.
    ASSERT_TRUE(run("$t.set_triangles([1, 2, 3, 4, 5, 6, 7], [300] * 12, [0.5] * 10)"));
    ASSERT_EQ(t.vertices.size(), 3u);
    EXPECT_EQ(t.primitive_type, 0);
    EXPECT_EQ(t.vertices[2].a, 44);
    EXPECT_FLOAT_EQ(t.vertices[2].u, 0.5f);
    // One rectangle becomes two triangles of three vertices each, and its single colour serves all
    // six.
    ASSERT_TRUE(run("$t.set_rects([0, 0, 32, 16], [255, 255, 255, 255], [0, 0, 32, 16])"));
    ASSERT_EQ(t.vertices.size(), 6u);
    // The texture area is pulled in by half a texel on each side and divided by the texture's 64
    // px. The right edge is (0.5 + 31) / 64 and the lower one (0.5 + 15) / 64.
    const float ul = 0.5f / 64, vt = 0.5f / 64, ur = ul + 31.0f / 64, vb = vt + 15.0f / 64;
    // The order is top left, top right, bottom left, then bottom left, top right, bottom right, so
    // the two triangles share the diagonal.
    const float expected[6][4] = {{0, 0, ul, vt},  {32, 0, ur, vt}, {0, 16, ul, vb},
                                  {0, 16, ul, vb}, {32, 0, ur, vt}, {32, 16, ur, vb}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(t.vertices[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(t.vertices[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(t.vertices[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(t.vertices[i].v, expected[i][3]);
    }
    // No texture of that name: factors 1.
    ASSERT_TRUE(
        run("$u = $scene.add(:image, texture: :none, name: :u); $u.set_rects([0, 0, 2, 2], [1] * 4, [1, 2, 3, 4])"));
    Info& u = info(id_of("u"));
    ASSERT_EQ(u.vertices.size(), 6u);
    // Without a texture size to divide by, the values stay in texels: 1 + 0.5 = 1.5 on the left,
    // and 2.5 plus a height of 4 less 1 gives 5.5 at the bottom.
    EXPECT_FLOAT_EQ(u.vertices[0].u, 1.5f);
    EXPECT_FLOAT_EQ(u.vertices[5].v, 2.5f + 3.0f);
    // Empty lists are valid and clear the vertices set before, whereas something other than an
    // Array raises.
    ASSERT_TRUE(run("$t.set_triangles([], [], [])"));
    EXPECT_TRUE(t.vertices.empty());
    EXPECT_EQ(query("$t.set_lines(5, [])"), "raised TypeError: Integer cannot be converted to Array");
}

TEST_F(Sprite_method_test, EventsAndCommandLists) {
    // A handler is stored as given, so event() without a block puts nil in place of the earlier
    // one and even an Integer is kept. An unknown kind of command list is logged and the sprite
    // returned, while a known kind without a list of that name answers nil.
    const Row rows[] = {
        {"$t.event(:on_click) { 1 }; $t.event(:on_click); $t.instance_eval { @table }[:event]", "{:on_click=>nil}"},
        {"$t.event(:on_step, 5); $t.instance_eval { @table }[:event][:on_step]", "5"},
        {"$t.event", "raised ArgumentError: wrong number of arguments (given 0, expected 1..2)"},
        {"$t.run_commands(:event, :x).equal?($t)", "true"},
        {"$t.run_commands(:motion, :none)", "nil"},
        {"$t.set_commands(:motion, :m, 5)", "raised TypeError: Integer cannot be converted to Array"},
        {"$t.set_commands(:sound, :m, []).equal?($t)", "true"},
        {"add_command(:t, :sound, :a, {})", "nil"},
        {"add_command(:ghost, :motion, :a, {})", "nil"},
        {"add_command(:t, :motion, :walk, { name: :move_by, x: 1, v: 1 }); "
         "$t.instance_eval { @table }[:commands][:motion][:walk]",
         "[{:name=>:move_by, :x=>1, :v=>1}]"},
    };
    check(rows, sizeof(rows) / sizeof(rows[0]));
    const std::string& text = errors();
    EXPECT_NE(text.find("unknown command list type. \"sound\""), std::string::npos) << text;
    EXPECT_NE(text.find("add_command, cannot find ghostsprite."), std::string::npos) << text;
}

TEST_F(Sprite_method_test, CommandListsRunRestartAndShareTheirArray) {
    // Moving 10 at a speed of 5 takes two frames, so after three frames the sprite has arrived and
    // the list stands in its wait of 100 frames.
    ASSERT_TRUE(
        run("$t = make(:t); $t.set_center_position(100, 100); "
            "$t.set_commands(:motion, :walk, [{ name: :move_by, x: 10, y: 0, v: 5 }, { name: :wait_motion }, "
            "{ name: :wait_frame_motion, frame: 100 }]); $t.run_commands(:motion, :walk)"));
    ASSERT_TRUE(script_frames(3));
    EXPECT_EQ(query("$t.get_center_position"), "[110.0, 100.0]");
    // Restarting removes the pending wait and begins at the first command.
    ASSERT_TRUE(run("$t.run_commands(:motion, :walk)"));
    ASSERT_TRUE(script_frames(3));
    EXPECT_EQ(query("$t.get_center_position"), "[120.0, 100.0]");
    // Two sprites of one template share an animation Array: add_command reaches both.
    ASSERT_TRUE(
        run("ZoltaCommonTable[:sprite_template_table][:anim] = { animations: { blink: [] } }; "
            "$a = $scene.add(:image, texture: :cell, name: :a, template: :anim); "
            "$b = $scene.add(:image, texture: :cell, name: :b, template: :anim); "
            "$a.run_commands(:animation, :blink); $b.run_commands(:animation, :blink); "
            "add_command(:a, :animation, :blink, { name: :copy_rect, src: [1, 0], frame: 2 })"));
    // b's running list reads the Array itself; a's was rebuilt and stopped.
    ASSERT_TRUE(script_frames(2));
    // Both sprites got the same Array from the template. The cell added through a therefore shows
    // on b, at 1 * 32 + 0.5 = 32.5, while a stays on cell 0 at 0.5 until its list is started
    // again.
    EXPECT_FLOAT_EQ(info(id_of("b")).source_rect.x, 32.5f);
    EXPECT_FLOAT_EQ(info(id_of("a")).source_rect.x, 0.5f);
    ASSERT_TRUE(run("$a.run_commands(:animation, :blink)"));
    ASSERT_TRUE(script_frames(2));
    EXPECT_FLOAT_EQ(info(id_of("a")).source_rect.x, 32.5f);
}

TEST_F(Sprite_method_test, RestartsDropTheKindsStepsAndALoopOutlivesARebuild) {
    using Step_type = game_basic::Game_basic_mruby_sprite_command_step_type;
    // The frame counts of 50 and 100 are far longer than the test runs, so the steps are still
    // pending whenever they are counted.
    ASSERT_TRUE(run("$t = make(:t); $t.set_commands(:animation, :blink, [{ name: :copy_rect, src: [1, 0], frame: 50 }, "
                    "{ name: :wait_frame_animation, frame: 50 }]); $t.run_commands(:animation, :blink); "
                    "$t.set_commands(:animation, :still, [{ name: :proc_call, proc: proc { } }]); "
                    "$t.set_commands(:motion, :spin, [{ name: :loop, loop: true }, { name: :wait_frame_motion, "
                    "frame: 100 }]); $t.run_commands(:motion, :spin)"));
    ASSERT_TRUE(script_frames(2));
    // The behaviour object is looked up once and then watched across several scripts, which works
    // as long as the sprite is not removed.
    auto* behavior = game_basic::Game_basic_object_mruby_sprite_behavior::of(&info(id_of("t")));
    ASSERT_NE(behavior, nullptr);
    EXPECT_EQ(behavior->steps.count(Step_type::animation_cell), 1u);
    EXPECT_EQ(behavior->steps.count(Step_type::animation_wait), 1u);
    // Starting another animation drops the cell and its frame wait, not the motion's wait.
    ASSERT_TRUE(run("$t.run_commands(:animation, :still); $t.run_commands(:motion, :nothing)"));
    EXPECT_EQ(behavior->steps.count(Step_type::animation_cell) + behavior->steps.count(Step_type::animation_wait), 0u);
    EXPECT_EQ(behavior->steps.count(Step_type::motion_wait), 1u);
    // A name without a list leaves the current list of the kind running.
    EXPECT_EQ(behavior->current_motion_list, &behavior->motion_lists.begin()->second);
    EXPECT_EQ(behavior->current_motion_list->running, 1);
    // The loop flag stays when set_commands rebuilds the list; run_commands restarts it.
    ASSERT_TRUE(run("$t.set_commands(:motion, :spin, [{ name: :rotation_by, r: 0.1, v: 1 }]); "
                    "$t.run_commands(:motion, :spin)"));
    const float before = info(id_of("t")).rotation;
    ASSERT_TRUE(script_frames(3));
    // One pass turns the sprite by 0.1, so a gain above 0.15 needs a second pass. The new list
    // contains no loop command, so the repeat comes from the flag set before the rebuild.
    EXPECT_GT(info(id_of("t")).rotation, before + 0.15f);
}

// The calls follow the delete without any frames being asked for, so the object must answer nil as
// soon as it is deleted. That covers setters too, which otherwise return the sprite, so a chained
// call on the result would meet nil.
TEST_F(Sprite_method_test, ADeletedSpriteAnswersNil) {
    ASSERT_TRUE(run("$t = make(:t); $t.delete"));
    for (const char* call :
         {"get_center_position", "set_center_position(1, 1)", "get_position", "set_rotation(1)", "get_rotation",
          "set_scale(1, 1)", "get_color", "set_color(1, 1, 1, 1)", "get_texture_name", "copy_rect(0, 0)",
          "set_visible(true)", "get_visible", "delete", "add_child($s)", "remove_from_parent", "get_parent",
          "get_children", "set_lines([], [])", "set_data(:a, 1)", "get_data(:a)", "event(:on_step, 1)",
          "set_commands(:motion, :m, [])", "run_commands(:motion, :m)", "collision(:rect, {})", "set_text('x')",
          "get_text_draw_size"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(query(std::string("$t.") + call), "nil");
    }
    // The reverse case: the parent is alive and the child is deleted, and the parent refuses it
    // with nil.
    EXPECT_EQ(query("$s.add_child($t)"), "nil");
}

}  // namespace
}  // namespace zlt::test
