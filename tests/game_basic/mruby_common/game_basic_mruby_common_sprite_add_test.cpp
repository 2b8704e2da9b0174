// Sprite creation through a scene's add: records, tables, names, templates,
// defaults and the wrong kinds of values a script can hand over.
#include <climits>

#include "game_basic/mruby_common/sprite_script_fixture.h"
#include "system/limits.h"
#include "system/memory_budget.h"

namespace zlt::test {
namespace {

// Creates sprites through a scene's add and checks each one twice: from the script, through
// getters and ZoltaCommonTable, and in the engine, through the pool's record for the same id.
// SetUp registers two textures and a scene in $scene that the tests share. The cases go from
// defaults and names through argument and template keys to failures, where the pool must be left
// without a half-made sprite. A second fixture lowers the script memory limit and follows the
// charge for sprites from add to removal.
class Sprite_add_test : public Sprite_script_fixture {
protected:
    void SetUp() override {
        Sprite_script_fixture::SetUp();
        // Image size and texture size differ on purpose: defaults must come from 40 x 20, which
        // gives the centre offset [20, 10], and not from 64 x 32.
        add_texture("a", 40, 20, 64, 32);
        add_texture("b", 64, 64);
        ASSERT_TRUE(run("$scene = ZoltaCommonScene.new"));
    }
};

TEST_F(Sprite_add_test, AnImageSpriteGetsItsTablesObjectAndTextureDefaults) {
    EXPECT_EQ(query("$s = s = $scene.add(:image, texture: :a); [s.class, s.get_center_offset, s.get_dest_size]"),
              "[ZoltaCommonSprite, [20.0, 10.0], [40.0, 20.0]]");
    const int id = id_of("a");
    // id_of gives 0 for a name that is not entered, so this guards the record lookup below.
    ASSERT_GT(id, 0);
    Info& i = info(id);
    EXPECT_EQ(i.texture_name, "a");
    EXPECT_EQ(i.render_way_type, 1);
    // The source rectangle is one less than the image width: 40 - 1 = 39.
    EXPECT_FLOAT_EQ(i.source_rect.width, 39.0f);
    EXPECT_TRUE(i.object.is_available());
    EXPECT_EQ(query("t = ZoltaCommonTable[:sprite_table][" + std::to_string(id) +
                    "]; [t[:id], t[:name], t[:variable], t[:commands], t[:event], t[:sprite].equal?($s)]"),
              "[" + std::to_string(id) + ", :a, {}, {:event=>{}, :motion=>{}, :animation=>{}}, {}, true]");
    EXPECT_EQ(query("s = $s; [s.instance_eval { @id }, s.instance_eval { @scene }.equal?($scene), "
                    "s.instance_eval { @table }.equal?(ZoltaCommonTable[:sprite_table][s.instance_eval { @id }])]"),
              "[" + std::to_string(id) + ", true, true]");
    // The event objects exist from creation on, before any handler is set, and on_collision
    // already holds a pair of two sprite objects.
    EXPECT_EQ(query("e = ZoltaCommonTable[:sprite_table][" + std::to_string(id) +
                    "][:event_instance_table]; [e[:on_step].sprite.equal?($s), e[:on_collision].pair.map(&:class)]"),
              "[true, [ZoltaCommonSprite, ZoltaCommonSprite]]");
    // The drawn object comes with the next hand-over.
    EXPECT_EQ(pool->objects.count(id), 0u);
    frame();
    EXPECT_EQ(pool->objects.count(id), 1u);
    EXPECT_TRUE(errors().empty()) << errors();
}

TEST_F(Sprite_add_test, TheLaterSpriteOfATextureTakesItsNameAndNoNameEntersNone) {
    EXPECT_EQ(query("[$scene.add(:image, texture: :b), $scene.add(:image, texture: :b)].map { |s| "
                    "s.instance_eval { @id } }"),
              "[1, 2]");
    // Both sprites live on, but the name table holds one id per name, so the later add takes over
    // "b".
    EXPECT_EQ(id_of("b"), 2);
    EXPECT_EQ(query("$scene.add(:image, texture: :a, no_name: true).instance_eval { @id }"), "3");
    // With no_name the texture name is not used as a fallback either, so "a" stays unknown
    // although sprite 3 shows that texture.
    EXPECT_EQ(id_of("a"), 0);
    EXPECT_EQ(info(3).name, "");
    EXPECT_EQ(query("scene_add(:image, texture: :a, name: 'hero').instance_eval { @name }"), ":hero");
    EXPECT_EQ(id_of("hero"), 4);
}

TEST_F(Sprite_add_test, KindsSetTheirKeyInTheCallersHashAndOthersMakeNothing) {
    // The marker key is written into the very Hash the caller passed, so a script that reuses the
    // Hash carries the key along.
    EXPECT_EQ(query("h = {}; s = $scene.add(:collision, h); [h, s.class]"), "[{:no_image=>true}, ZoltaCommonSprite]");
    EXPECT_FALSE(info(1).object->value.sprite_reference.is_available());
    EXPECT_EQ(query("h = {}; $scene.add(:text, h); h"), "{:text_texture=>true}");
    Info& text = info(2);
    EXPECT_EQ(text.texture_name, "");
    EXPECT_EQ(text.render_way_type, 0);
    EXPECT_EQ(text.text_texture, 1);
    // Without a texture to measure, the size starts at 1 and the centre offset at half of that.
    EXPECT_FLOAT_EQ(text.destination_size.x, 1.0f);
    EXPECT_FLOAT_EQ(text.center_offset.x, 0.5f);
    // An unknown kind returns the scene itself, leaves the Hash alone and makes no sprite, so the
    // pool still holds the two from above.
    EXPECT_EQ(query("h = {}; [$scene.add(:sound, h).equal?($scene), h]"), "[true, {}]");
    EXPECT_EQ(pool->sprites.size(), 2u);
}

// Sprites here have the centre offset [20, 10]. A position of [0, 0] therefore puts the centre at
// [20, 10], and it wins over center_position when both are given. One nil in a position reads as
// 0, but [nil, nil] counts as no position and leaves the default centre. A nil in scale reads as
// 1.
TEST_F(Sprite_add_test, ArgumentKeysAndTheirOrder) {
    struct Case {
        const char* params;
        const char* expression;
        const char* expected;
    } cases[] = {
        {"position: [10, nil]", "s.get_position", "[10.0, 0.0]"},
        {"position: [nil, nil]", "s.get_center_position", "[400.0, 225.0]"},
        {"scale: [2, nil]", "s.get_scale", "[2.0, 1.0]"},
        {"center_position: [100, 100], position: [0, 0]", "s.get_center_position", "[20.0, 10.0]"},
        {"center_offset: [0, 0], position: [5, 6]", "s.get_center_position", "[5.0, 6.0]"},
        {"rotation: 1", "s.get_rotation", "1.0"},
        {"rotation: '0.5'", "s.get_rotation", "0.5"},
        {"color: [300, -1, 12.9, 4]", "s.get_color", "[44, 255, 12, 4]"},
        {"render_way_type: :add", "s.instance_eval { @id }.class", "Integer"},
        {"text: \"a\\0b\"", "s.get_text", "\"a\""},
    };
    // Colour parts are cut to whole numbers and wrapped to one byte: 300 becomes 300 - 256 = 44,
    // -1 becomes 255 and 12.9 becomes 12. Text ends at the first zero byte, so "a\0b" reads back
    // as "a".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(query(std::string("s = $scene.add(:image, texture: :a, ") + c.params + "); " + c.expression),
                  c.expected);
    }
    // Each case adds one sprite and ids start at 1, so id 9 belongs to the ninth case, the one
    // with render_way_type :add.
    EXPECT_EQ(info(9).render_way_type, 2);
    EXPECT_TRUE(errors().empty()) << errors();
}

TEST_F(Sprite_add_test, TemplateKeysAndTheArgumentsWinOverThem) {
    ASSERT_TRUE(
        run("ZoltaCommonTable[:sprite_template_table][:t] = { texture: :b, src_size: [16, 16], "
            "dest_size: [30, 30], copy_rect: [1.9, 2], z_order: 3, layer_order: 2, align: :bogus, "
            "render_way_type: :sub, left_top_position: [nil, 4], rotation: 0.25 }"));
    // Rotation shows the argument winning, 0.5 over 0.25, while the texture comes from the
    // template although the call names :a.
    EXPECT_EQ(query("$s = s = $scene.add(:image, texture: :a, template: :t, rotation: 0.5); "
                    "[s.get_texture_name, s.get_src_size, s.get_dest_size, s.get_rotation]"),
              "[:b, [16.0, 16.0], [30.0, 30.0], 0.5]");
    // The sprite is still entered under "a": the name follows the texture argument, not the
    // template's texture that ends up in the record.
    Info& i = info(id_of("a"));
    EXPECT_EQ(i.texture_name, "b");
    // copy_rect picks a cell counted in units of src_size, with half a pixel added. 1.9 is cut to
    // 1, so x is 1 * 16 + 0.5 = 16.5, and y is 2 * 16 + 0.5 = 32.5.
    EXPECT_FLOAT_EQ(i.source_rect.x, 16.5f);
    EXPECT_FLOAT_EQ(i.source_rect.y, 32.5f);
    EXPECT_EQ(i.z_order, 3);
    EXPECT_EQ(i.layer_order, 2);
    EXPECT_EQ(i.render_way_type, 3);
    // An unknown align name falls back to 0 without stopping the add.
    EXPECT_EQ(i.align, 0);
    // left_top_position [nil, 4]: x 0 without the offset, y 4 + 32.
    EXPECT_EQ(query("$s.get_center_position"), "[0.0, 36.0]");
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_template_table][:t][:copy_rect] = [1, nil]; "
                    "$scene.add(:image, texture: :a, template: :t, name: :n2); nil"),
              "nil");
    // One nil makes the whole copy_rect be ignored: x is 0.5, not the 16.5 that cell 1 would give.
    EXPECT_FLOAT_EQ(info(id_of("n2")).source_rect.x, 0.5f);
}

TEST_F(Sprite_add_test, SharedTemplateMotionsAndCopiedEvents) {
    ASSERT_TRUE(
        run("$calls = []; ZoltaCommonTable[:sprite_template_table][:t] = { motions: {}, "
            "events: { on_add: proc { |e| $calls << e.class << e.sprite.get_texture_name } } }"));
    // The motion table is one object shared by the template's sprites, so a change through one
    // sprite shows in the others. The event table is a copy, so a sprite's own handlers do not
    // reach the template. on_add runs inside add, when the sprite can already answer
    // get_texture_name.
    EXPECT_EQ(query("a = $scene.add(:image, texture: :a, template: :t); b = $scene.add(:image, texture: :b, "
                    "template: :t); [$calls, a.instance_eval { @table }[:commands][:motion].equal?("
                    "b.instance_eval { @table }[:commands][:motion]), a.instance_eval { @table }[:event]"
                    ".equal?(ZoltaCommonTable[:sprite_template_table][:t][:events])]"),
              "[[ZoltaCommonEventAdd, :a, ZoltaCommonEventAdd, :b], true, false]");
    // The argument Hash gives no handlers.
    EXPECT_EQ(query("$calls = []; $scene.add(:image, texture: :a, events: { on_add: proc { $calls << 1 } }); $calls"),
              "[]");
}

TEST_F(Sprite_add_test, AMissingTemplateIsReportedBeforeAnythingIsMade) {
    EXPECT_EQ(query("$scene.add(:image, texture: :a, template: :nothing)"), "nil");
    EXPECT_NE(errors().find("nothing template not find."), std::string::npos) << errors();
    // The template is looked up first, so a failed lookup leaves the pool, the name table and the
    // script's sprite table all empty.
    EXPECT_TRUE(pool->sprites.empty());
    EXPECT_EQ(id_of("a"), 0);
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_table]"), "{}");
    // A template that is no Hash is missing too.
    EXPECT_EQ(query("ZoltaCommonTable[:sprite_template_table][:five] = 5; $scene.add(:image, template: 'five')"),
              "nil");
    EXPECT_NE(errors().find("five template not find."), std::string::npos) << errors();
    EXPECT_TRUE(pool->sprites.empty());
}

TEST_F(Sprite_add_test, ARaiseWhileTheScriptObjectsAreMadeLeavesNoRecord) {
    // Reopening the class makes the constructor raise in the middle of add. Both the record and
    // the name entry must be gone afterwards, or an id would remain without a script object.
    EXPECT_EQ(query("class ZoltaCommonSprite; def initialize; raise 'no'; end; end; $scene.add(:image, texture: :a)"),
              "raised RuntimeError: no");
    EXPECT_TRUE(pool->sprites.empty());
    EXPECT_TRUE(pool->names.empty());
}

TEST_F(Sprite_add_test, WrongKindsAreLeftOutAndConversionsThatGiveNoNumberReadAsZero) {
    // o answers to_f and to_i with values that are not numbers, which read as 0 without an error.
    // Values of the wrong kind, such as texture: 5 or color: 9, are skipped and the defaults stay.
    EXPECT_EQ(query("o = Object.new; def o.to_f; 'no number'; end; def o.to_i; nil; end; s = $scene.add(:image, "
                    "texture: 5, name: [1], position: 7, scale: [o, 3], rotation: o, color: 9, text: :sym, "
                    "align: 'center', z_order: o); [s.get_texture_name, s.get_scale, s.get_rotation, s.get_color]"),
              "[:\"\", [0.0, 3.0], 0.0, [255, 255, 255, 255]]");
    EXPECT_TRUE(errors().empty()) << errors();
    EXPECT_EQ(pool->sprites.size(), 1u);
    EXPECT_TRUE(info(1).text.empty());
    // An Integer as template counts as no template at all, unlike a name that is not found, which
    // makes add return nil.
    EXPECT_EQ(query("$scene.add(:image, texture: :a, template: 5).class"), "ZoltaCommonSprite");
    EXPECT_EQ(query("$scene.add(:image, 5)"), "raised TypeError: Integer cannot be converted to Hash");
}

// A number's conversion is script code: what it raises reaches the script
// that called the method, which may rescue it and go on. Nothing is reported
// then, no sprite is made and no shape changes.
TEST_F(Sprite_add_test, ARaiseInAConversionReachesTheCallerAndARescueEndsIt) {
    // $plain has no to_f or to_i, and $own has both but raises in them, so a missing conversion
    // and a failing one are both covered. The width of 8 on $s is the mark that shows whether a
    // failed collision call changed the shape.
    ASSERT_TRUE(run("$s = $scene.add(:image, texture: :a, name: :s); $s.collision(:rect, width: [8, 8])\n"
                    "$plain = Object.new\n"
                    "$own = Object.new; def $own.to_f; raise ArgumentError, 'own to_f'; end\n"
                    "def $own.to_i; raise ArgumentError, 'own to_i'; end\n"
                    "$t = ZoltaCommonTable[:sprite_template_table]"));
    const size_t sprites = pool->sprites.size();
    // V stands for the value under test. Each call holds a single capital V, because only the
    // first one is replaced.
    const char* const calls[] = {
        "$scene.add(:image, texture: :a, position: [V, 0])",
        "$scene.add(:image, texture: :a, center_position: [0, V])",
        "$scene.add(:image, texture: :a, center_offset: [V, 0])",
        "$scene.add(:image, texture: :a, scale: [1, V])",
        "$scene.add(:image, texture: :a, rotation: V)",
        "$scene.add(:image, texture: :a, z_order: V)",
        "$scene.add(:image, texture: :a, layer_order: V)",
        "$scene.add(:image, texture: :a, color: [255, V, 0, 255])",
        "$scene.add(:text, text: 'x', position: [V, 0])",
        "$scene.add(:collision, position: [V, 0])",
        "$t[:k] = { src_size: [V, 1] }; $scene.add(:image, texture: :a, template: :k)",
        "$t[:k] = { dest_size: [1, V] }; $scene.add(:image, texture: :a, template: :k)",
        "$t[:k] = { left_top_position: [V, 1] }; $scene.add(:image, texture: :a, template: :k)",
        "$t[:k] = { copy_rect: [V, 0] }; $scene.add(:image, texture: :a, template: :k)",
        "$t[:k] = { collision: { type: :rect, table: { width: [V, 20] } } }; "
        "$scene.add(:image, texture: :a, template: :k)",
        "$s.collision(:rect, width: [V, 20])",
        "$s.collision(:rect, position: [0, V])",
        "$s.collision(:rect, group_id: V)",
        "$s.collision(:circle, radius: V)",
    };
    const struct Value {
        const char* name;
        const char* raised;
    } values[] = {
        {"$plain", "raised NoMethodError: undefined method 'to_"},
        {"$own", "raised ArgumentError: own to_"},
    };
    for (const Value& value : values) {
        // The loop variable is a std::string copy, so replacing V leaves the table intact for the
        // next value.
        for (std::string call : calls) {
            call.replace(call.find('V'), 1, value.name);
            SCOPED_TRACE(call);
            // rfind with position 0 tests for a prefix. The expected text stops at "to_" because
            // some keys convert with to_f and others with to_i.
            EXPECT_EQ(query(call).rfind(value.raised, 0), 0u) << query(call);
            EXPECT_EQ(pool->sprites.size(), sprites);
            // Checked after every call, including the collision calls in which the other number
            // was valid: no part of a failed call may reach the shape.
            EXPECT_FLOAT_EQ(info(id_of("s")).object->value.collision_2d_reference.get_rect()->rect.width, 8.0f);
        }
    }
    // The group id is one Integer: an Array has no to_i.
    EXPECT_EQ(query("$s.collision(:rect, group_id: [1])").rfind("raised NoMethodError: undefined method 'to_i'", 0),
              0u);
    EXPECT_TRUE(errors().empty()) << errors();
    // After all these raises the interpreter still computes, and a plain add works and brings
    // exactly one more sprite.
    EXPECT_EQ(query("[1 + 1, $scene.add(:image, texture: :a, position: [3, 4]).get_position]"), "[2, [3.0, 4.0]]");
    EXPECT_EQ(pool->sprites.size(), sprites + 1);
    EXPECT_TRUE(errors().empty()) << errors();
}

// Not rescued, it ends the script with its error, as any raise does.
TEST_F(Sprite_add_test, AConversionRaiseNobodyRescuesIsTheScriptsError) {
    // run still reports success here; the raise shows up in errors(). The second line of the
    // script is never reached, so $after stays nil.
    ASSERT_TRUE(run("$scene.add(:image, texture: :a, position: [Object.new, 0])\n$after = 1"));
    EXPECT_NE(errors().find("undefined method 'to_f'"), std::string::npos) << errors();
    EXPECT_EQ(query("$after"), "nil");
    EXPECT_TRUE(pool->sprites.empty());
}

TEST_F(Sprite_add_test, IdsWrapPastTheLargestIntAndSkipThoseInUse) {
    pool->next_id = INT_MAX;
    // The counter goes from INT_MAX back to 1, not to 0 or a negative number.
    EXPECT_EQ(query("a = []; 3.times { a << $scene.add(:image, texture: :a).instance_eval { @id } }; a"),
              "[" + std::to_string(INT_MAX) + ", 1, 2]");
    pool->next_id = INT_MAX;
    // With the counter set back, INT_MAX, 1 and 2 are all taken, so the search moves on to 3.
    EXPECT_EQ(query("$scene.add(:image, texture: :a).instance_eval { @id }"), "3");
    EXPECT_EQ(query("s = ZoltaCommonTable[:sprite_table][" + std::to_string(INT_MAX) +
                    "][:sprite]; "
                    "s.set_rotation(2); s.get_rotation"),
              "2.0");
}

TEST_F(Sprite_add_test, RaisingDefaultListsAndOnAddAreReportedAndTheSpriteIsReturned) {
    // Two separate steps of add are made to fail: change_motion, reached while the default lists
    // are set, and the template's on_add handler. The second error must be reported even though
    // the first one came before it.
    ASSERT_TRUE(
        run("class ZoltaCommonSprite; def change_motion(n); raise 'motion broke'; end; end; "
            "ZoltaCommonTable[:sprite_template_table][:t] = { events: { on_add: proc { raise 'add broke' } } }"));
    EXPECT_EQ(query("$scene.add(:image, texture: :a, template: :t).class"), "ZoltaCommonSprite");
    EXPECT_NE(errors().find("motion broke"), std::string::npos) << errors();
    EXPECT_NE(errors().find("add broke"), std::string::npos) << errors();
    // Cleared once reported: the next call sees no pending exception.
    EXPECT_EQ(query("1 + 1"), "2");
    // Neither error marks the new sprite as destroyed.
    EXPECT_EQ(info(1).destroyed, 0);
}

// Each level adds from a new Fiber, whose own call count starts again: only
// the native stack tells how deep it is.
TEST_F(Sprite_add_test, AnOnAddThatAddsAgainInsideANewFiberEndsInSystemStackError) {
    // on_add counts a level and then adds again from inside a new Fiber. If it ran N times, N adds
    // got as far as making their sprite and the next one raised.
    ASSERT_TRUE(
        run("$depth = 0; ZoltaCommonTable[:sprite_template_table][:deep] = { events: { on_add: proc { "
            "$depth += 1; Fiber.new { $scene.add(:image, texture: :a, template: :deep) }.resume } } }"));
    // The error ends in the handlers further in, so the outermost add still returns its sprite.
    EXPECT_EQ(query("$scene.add(:image, texture: :a, template: :deep).class"), "ZoltaCommonSprite");
    EXPECT_NE(errors().find("stack level too deep (SystemStackError)"), std::string::npos) << errors();
    EXPECT_EQ(query("[$depth > 100, 1 + 1]"), "[true, 2]");
    // The innermost add raised before making anything: each other level has its sprite.
    EXPECT_EQ(query("$depth") , std::to_string(pool->sprites.size()));
}

}  // namespace
}  // namespace zlt::test

namespace zlt::test {
namespace {

// Each sprite's engine side counts against the game's memory budget from its
// add to its removal: a game that adds sprites without end stops with a
// NoMemoryError before the engine holds more than the budget.
class Sprite_budget_test : public Sprite_script_fixture {
protected:
    // 32 << 20 is 33,554,432 bytes, or 32 MiB.
    static constexpr uint64_t budget_bytes = 32 << 20;
    void SetUp() override {
        // Set ahead of the base SetUp, so that everything it brings up already finds the small
        // limit.
        limits.script_memory_bytes = budget_bytes;
        Sprite_script_fixture::SetUp();
        add_texture("box", 32, 32);
    }
};

TEST_F(Sprite_budget_test, SpritesAreChargedUntilTheyAreRemoved) {
    // The loop has no other end than the NoMemoryError. $s keeps every sprite referenced, so
    // garbage collection cannot make room by freeing them.
    EXPECT_EQ(query("$s = []; begin; loop { $s << scene_add(:image, texture: :box, center_position: [10, 10]) }; "
                    "rescue NoMemoryError; end; $s.size > 1000"),
              "true");
    ASSERT_TRUE(script_frames(2));
    const uint64_t sprites = pool->sprites.size();
    const auto budget = host->get_memory_budget();
    EXPECT_LE(budget->get_used(), budget_bytes);
    // A lower bound on the charge: the budget in use must cover at least sprite_engine_bytes for
    // each sprite in the pool.
    EXPECT_LE(sprites * Pool::sprite_engine_bytes, budget->get_used());
    // Removed, they give their share back, and the game can add again.
    EXPECT_EQ(query("$s.each(&:delete); $s = nil"), "nil");
    ASSERT_TRUE(script_frames(2));
    EXPECT_EQ(pool->sprites.size(), 0u);
    // The script tables let go of them with the hand-over.
    EXPECT_EQ(query("GC.start"), "nil");
    // The bound is 4 MiB, an eighth of the budget, because the library and other script objects
    // still take some memory.
    EXPECT_LT(budget->get_used(), budget_bytes / 8);
    EXPECT_EQ(query("scene_add(:image, texture: :box).class"), "ZoltaCommonSprite");
    // An add that makes no sprite keeps no charge.
    const uint64_t used = budget->get_used();
    EXPECT_EQ(query("2000.times { scene_add(:image, texture: :box, template: :none) }; GC.start; :made"), ":made");
    // If each failed add kept its charge, use would grow by 2000 sprites' worth. The limit of 1000
    // leaves room for ordinary script memory.
    EXPECT_LT(budget->get_used(), used + 1000 * Pool::sprite_engine_bytes);
}

}  // namespace
}  // namespace zlt::test
