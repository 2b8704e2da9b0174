/*
 * Checks how values cross between Ruby scripts, JSON text, colours and project ids. Small native
 * functions wrap the conversion calls, a table defines them as zlt_ methods, and the interpreter
 * tests run Ruby source through query and compare the inspected result, or the error raised, with
 * expected text. Two encodings are covered: save data, which marks Strings with t: and Symbols
 * with s: so that both come back, and plain JSON, which does not. The Ruby helpers in same_code
 * must be run before a query that calls them.
 */
#include "game_basic/mruby/game_basic_mruby_utility.h"

#include <mruby/array.h>

#include <string>

#include "game_basic/game_basic_json_utility.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/test_methods_fixture.h"

namespace zlt::test {
namespace {

using game_basic::Game_basic_json_utility;
using game_basic::Game_basic_mruby_method;
using game_basic::Game_basic_mruby_utility;

Json::Value parsed(mrb_state* mrb) {
    Json::Value json;
    if (!Game_basic_json_utility::parse(text_argument(mrb), json))
        throw game_basic::Game_basic_mruby_error("test JSON does not parse");
    return json;
}

// The colour goes back as an Integer that must stay positive when its top byte is set: 0xff0080ff
// is expected as 4278223103.
mrb_value test_color(mrb_state* mrb, mrb_value) {
    return mrb_int_value(mrb, Game_basic_mruby_utility::mrb_value_to_color(mrb, argument(mrb)));
}

// [id, name] as get_project_id leaves them, from -1 and "unset".
mrb_value test_project_id(mrb_state* mrb, mrb_value) {
    // Start values that a call which finds nothing leaves alone, so a test can tell an untouched
    // output from one set to 0.
    int id = -1;
    std::string name = "unset";
    Game_basic_mruby_utility::get_project_id(mrb, id, name);
    mrb_value pair[] = {mrb_int_value(mrb, id), string_value(mrb, name)};
    return mrb_ary_new_from_values(mrb, 2, pair);
}

// value -> encoding -> the save writer's text -> parse -> decoding: [text, value].
mrb_value test_save_round(mrb_state* mrb, mrb_value) {
    // Going through the written text, not from one JSON tree straight to the other, brings the
    // writer's escaping and number format into the check.
    const std::string text =
        Game_basic_json_utility::write(Game_basic_mruby_utility::convert_to_json_object_symbol_encode_internal(
            mrb, argument(mrb)));
    Json::Value json;
    if (!Game_basic_json_utility::parse(text, json)) throw game_basic::Game_basic_mruby_error("no read back: " + text);
    mrb_value pair[] = {string_value(mrb, text),
                        Game_basic_mruby_utility::convert_from_json_object_symbol_decode_internal(
                            mrb, json, mrb_ary_new(mrb))};
    return mrb_ary_new_from_values(mrb, 2, pair);
}

mrb_value test_save_decode(mrb_state* mrb, mrb_value) {
    return Game_basic_mruby_utility::convert_from_json_object_symbol_decode_internal(mrb, parsed(mrb),
                                                                                     mrb_ary_new(mrb));
}

mrb_value test_plain_to_json(mrb_state* mrb, mrb_value) {
    return string_value(
        mrb, Game_basic_json_utility::write(Game_basic_mruby_utility::convert_to_json_object_internal(mrb, argument(mrb))));
}

mrb_value test_plain_from_json(mrb_state* mrb, mrb_value) {
    return Game_basic_mruby_utility::convert_from_json_object_internal(mrb, parsed(mrb), mrb_ary_new(mrb));
}

// Arrays nested n deep around 1, built as JSON and converted: [plain, save data].
mrb_value test_from_nested(mrb_state* mrb, mrb_value) {
    mrb_int depth = 0;
    mrb_get_args(mrb, "i", &depth);
    Json::Value json(1);
    // Each pass puts the current value into a new one-element array and swaps that in, so depth 0
    // stays 1 and depth 2 gives [[1]]. Building the tree directly keeps a JSON reader's own
    // nesting limit out of the result.
    for (mrb_int i = 0; i < depth; ++i) {
        Json::Value outer(Json::arrayValue);
        outer.append(json);
        json.swap(outer);
    }
    mrb_value keep = mrb_ary_new(mrb);
    mrb_value pair[] = {Game_basic_mruby_utility::convert_from_json_object_internal(mrb, json, keep),
                        Game_basic_mruby_utility::convert_from_json_object_symbol_decode_internal(mrb, json, keep)};
    return mrb_ary_new_from_values(mrb, 2, pair);
}

// Each reads its own argument.
constexpr Game_basic_mruby_method::Kind instance = Game_basic_mruby_method::Kind::instance;
constexpr Game_basic_mruby_method::Thread script = Game_basic_mruby_method::Thread::script;

// Defined on Object, the methods can be called without a receiver from a method, a block or a
// fiber, which the project id test depends on.
const Game_basic_mruby_method test_methods[] = {
    Game_basic_mruby_method::row<test_color>("Object", "zlt_color", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_project_id>("Object", "zlt_project_id", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_save_round>("Object", "zlt_save_round", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_save_decode>("Object", "zlt_save_decode", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_plain_to_json>("Object", "zlt_plain_to_json", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_plain_from_json>("Object", "zlt_plain_from_json", instance, MRB_ARGS_ANY(),
                                                       script),
    Game_basic_mruby_method::row<test_from_nested>("Object", "zlt_from_nested", instance, MRB_ARGS_ANY(), script),
};

class Utility_test : public Test_methods_fixture {
protected:
    void SetUp() override {
        Test_methods_fixture::SetUp();
        // A failure here is fatal within SetUp, so GoogleTest skips the test body instead of
        // running rows against undefined methods.
        ASSERT_TRUE(define_methods(test_methods));
    }
};

// Same class and value all the way down (Floats by sign too); Hash order aside.
const char* same_code = R"(
def zlt_same(a, b)
  return false unless a.class == b.class
  case a
  when Array then a.size == b.size && (0...a.size).all? { |i| zlt_same(a[i], b[i]) }
  when Hash then a.size == b.size && a.all? { |k, v| b.key?(k) && zlt_same(v, b[k]) }
  when Float then a == b && (a != 0 || 1 / a == 1 / b)
  else a == b
  end
end
def zlt_nested(depth)
  x = 1
  depth.times { x = [x] }
  x
end
def zlt_depth(x)
  d = 0
  while x.is_a?(Array)
    x = x[0]
    d += 1
  end
  [d, x]
end
def zlt_refused(&block)
  $r = :none
  $r = block.call
rescue => e
  [e.class, e.message, $r]
end
class Zlt_thing; end
class Zlt_to_str
  def to_str; "via_to_str"; end
  def to_s; "via_to_s"; end
end
class Zlt_bad_to_s
  def to_s; 5; end
end
# A key whose text is asked for takes the values out of their Hash and Array.
class Zlt_thief
  def to_s
    $victim.clear
    GC.start
    "thief"
  end
end
)";

// Strings such as "t:x" show that decoding takes off one prefix only: it is stored as t:t:x and
// must come back as t:x. The row with b uses one Array three times, which is allowed because it
// does not contain itself.
TEST_F(Utility_test, SaveDataComesBackAsItWas) {
    ASSERT_TRUE(run(same_code));
    const char* values[] = {
        R"({a: {"a" => [1, [2, {}]], b: []}, "a" => {x: nil}, :"a b" => "a b"})",
        R"([:a, :"a b", :""])",
        R"(["\"", "\\", "\n", "\t", "é", "日本", "😀", "\xFF", "", "t:x", "s:x", "a\xC3"])",
        R"({"t:x" => "s:x", :"s:y" => :"t:z", "" => :"", :"" => ""})",
        R"([0, -5, 2**31, 2**40, -9223372036854775807 - 1, 9223372036854775807])",
        R"([0.1, -0.0, 1.0, 1e300, 5e-324, -2.5])",
        R"([nil, true, false, [nil], {nil: nil}])",
        R"(b = [1]; [b, b, {x: b}])",
    };
    // The value is assigned to v inside the call, so it is built once, and the parentheses let a
    // row hold several statements. The expected pair means an equal value and no line break in the
    // written text.
    for (const char* value : values)
        EXPECT_EQ(query(std::string("r = zlt_save_round(v = (") + value + ")); [zlt_same(v, r[1]), r[0].include?(\"\\n\")]"),
                  "[true, false]")
            << value;
    EXPECT_EQ(query("zlt_depth(zlt_save_round(zlt_nested(512))[1])"), "[512, 1]");
    EXPECT_EQ(query(R"(zlt_save_round([:a, "a", 1, 1.5, true, nil])[0])"), R"("[\"s:a\",\"t:a\",1,1.5,true,null]")");
    EXPECT_EQ(query(R"(zlt_save_round({score: 10, "name" => :easy})[0])"), R"("{\"s:score\":10,\"t:name\":\"s:easy\"}")");
    // Text ends at its first NUL, in values, keys and Symbols alike. These cannot be rows above,
    // because zlt_same would find "a" where "a\0b" went in.
    EXPECT_EQ(query(R"(zlt_save_round(["a\0b", {"k\0x" => :"s\0y"}])[1])"), R"(["a", {"k"=>:s}])");
}

TEST_F(Utility_test, SaveDataRefusesWhatItCannotBringBack) {
    ASSERT_TRUE(run(same_code));
    struct Row {
        const char* value;
        const char* what;
    };
    // In the nested rows the message names the inner value, such as the Range, and not the Hash or
    // Array around it. The Floats refused here are those for which JSON has no number.
    const Row rows[] = {
        {"1..2", R"(type \"Range\")"},
        {"proc {}", R"(type \"Proc\")"},
        {"Zlt_thing.new", R"(type \"Zlt_thing\")"},
        {"Zlt_thing", R"(type \"Class\")"},
        {"[1, {a: {b: 1..2}}]", R"(type \"Range\")"},
        {"1.0 / 0", R"(value \"Infinity\")"},
        {"[-1.0 / 0]", R"(value \"-Infinity\")"},
        {"{a: 0.0 / 0}", R"(value \"NaN\")"},
        {"{1 => 2}", R"(key type \"Integer\")"},
        {"{[1] => 2}", R"(key type \"Array\")"},
        {"a = [1]; a << a", "a value that contains itself"},
        {"h = {}; h[:h] = {x: [h]}; h", "a value that contains itself"},
        {"zlt_nested(513)", "values nested deeper than 512"},
    };
    // zlt_refused sets $r to :none and assigns it again only if the block returns, so :none in the
    // answer shows that the conversion raised and gave no result.
    for (const Row& row : rows)
        EXPECT_EQ(query(std::string("zlt_refused { zlt_save_round((") + row.value + ")) }"),
                  std::string("[RuntimeError, \"cannot convert ") + row.what + " to save.(zolta)\", :none]")
            << row.value;
    EXPECT_NE(log_text().find("Error : cannot convert type \"Range\" to save.\n"), std::string::npos);
}

TEST_F(Utility_test, SaveDataDecodesWhatTheEncodingNeverWrites) {
    ASSERT_TRUE(run(same_code));
    struct Row {
        const char* json;
        const char* value;
    };
    // Only an exact t: or s: counts as a prefix; other text, such as x:y or T:x, stays whole as a
    // String. Numbers follow their spelling: 1e2 becomes 100.0 while 100 stays an Integer.
    const Row rows[] = {
        {R"("")", R"("")"},
        {R"("x")", R"("x")"},
        {R"("t:")", R"("")"},
        {R"("s:")", R"(:"")"},
        {R"("s:b")", ":b"},
        {R"("ab")", R"("ab")"},
        {R"("x:y")", R"("x:y")"},
        {R"("T:x")", R"("T:x")"},
        {R"({"name": 1, "s:k": "t:v", "t:": "s:"})", R"({"name"=>1, :k=>"v", ""=>:""})"},
        {R"("t:a\u0000b")", R"("a")"},
        {R"({"t:a\u0000b": 1})", R"({"a"=>1})"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.0", "1.0"},
        {"[1e2, 100]", "[100.0, 100]"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(query(std::string("zlt_save_decode('") + row.json + "')"), row.value) << row.json;
    // 2**64 - 1 does not fit a signed 64-bit Integer, and as a Float it rounds to 2**64.
    EXPECT_EQ(query("v = zlt_save_decode('18446744073709551615'); [v.class, v == 2.0**64]"), "[Float, true]");
}

TEST_F(Utility_test, PlainJsonHasNoTypePrefixes) {
    ASSERT_TRUE(run(same_code));
    struct Row {
        const char* value;
        const char* json;
    };
    // :a and "a" become the same key, and the later entry wins. A container met inside itself is
    // written as null, while an Array used twice is written twice. Zlt_thief empties $victim while
    // its key is turned into text: the Hash must still give both entries, but the outer Array has
    // lost [5] before its turn comes, so only the first element appears.
    const Row rows[] = {
        {R"({a: 1, "a" => 2})", R"({"a":2})"},
        {"[1..2, proc {}, nil]", "[null,null,null]"},
        {"{5 => :x, nil => 1.5, Zlt_to_str.new => true}", R"({"":1.5,"5":"x","via_to_str":true})"},
        {R"(["a\0b", 1.0, 2**40, -0.0, "é"])", R"(["a",1.0,1099511627776,-0.0,"é"])"},
        {"a = [1]; a << a", "[1,null]"},
        {"h = {k: 1}; h[:self] = h; h", R"({"k":1,"self":null})"},
        {"b = [1]; [b, b]", "[[1],[1]]"},
        {"$victim = {Zlt_thief.new => [1, 2], 'b' => [3]}", R"({"b":[3],"thief":[1,2]})"},
        {"$victim = [{Zlt_thief.new => [4]}, [5]]", R"([{"thief":[4]}])"},
    };
    // On a mismatch the right side of || converts the value again, so the failure shows the text
    // really written instead of false.
    for (const Row& row : rows)
        EXPECT_EQ(query(std::string("zlt_plain_to_json((") + row.value + ")) == '" + row.json + "' || zlt_plain_to_json((" +
                        row.value + "))"),
                  "true")
            << row.value;
    // 511 brackets around [1] make 512 levels, the deepest nesting accepted. One level more
    // raises, unlike a container inside itself, which becomes null.
    EXPECT_EQ(query("zlt_plain_to_json(zlt_nested(512)) == '[' * 511 + '[1]' + ']' * 511"), "true");
    EXPECT_EQ(query("zlt_plain_to_json(zlt_nested(513))"),
              "raised RuntimeError: cannot convert values nested deeper than 512 to JSON.(zolta)");
    EXPECT_EQ(query("zlt_plain_to_json({Zlt_bad_to_s.new => 1})").rfind("raised TypeError", 0), 0u);
}

TEST_F(Utility_test, PlainJsonComesInWithoutDecoding) {
    ASSERT_TRUE(run(same_code));
    struct Row {
        const char* json;
        const char* value;
    };
    // The t: and s: prefixes stay in the text here. The first row expects a before b, because the
    // JSON object keeps its names sorted.
    const Row rows[] = {
        {R"({"b": [true, 2.5, 7, "x"], "a": null})", R"({"a"=>nil, "b"=>[true, 2.5, 7, "x"]})"},
        {"[4294967296, -5, 1.0, \"t:x\", \"s:x\"]", R"([4294967296, -5, 1.0, "t:x", "s:x"])"},
        {R"({"s:k": "\u0000"})", R"({"s:k"=>""})"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(query(std::string("zlt_plain_from_json('") + row.json + "')"), row.value) << row.json;
    EXPECT_EQ(query(R"(zlt_plain_from_json('{"b": 1, "a": 2}').keys.map(&:class))"), "[String, String]");
    EXPECT_EQ(query("v = zlt_plain_from_json('18446744073709551615'); [v.class, v == 2.0**64]"), "[Float, true]");
    // Enough objects for the collector to run while they are made.
    EXPECT_EQ(query("v = zlt_plain_from_json('[' + (['{\"k\": [\"s\"]}'] * 30000).join(',') + ']'); "
                    "[v.size, v.all? { |h| h == {'k' => ['s']} }]"),
              "[30000, true]");
}

TEST_F(Utility_test, ConversionsFromJsonStopAtTheDepthLimit) {
    ASSERT_TRUE(run(same_code));
    EXPECT_EQ(query("zlt_from_nested(512).map { |x| zlt_depth(x) }"), "[[512, 1], [512, 1]]");
    // Past the limit these directions do not raise: the array at level 513 becomes nil, so 512
    // arrays remain around nil instead of around 1.
    EXPECT_EQ(query("zlt_from_nested(513).map { |x| zlt_depth(x) }"), "[[512, nil], [512, nil]]");
}

TEST(Utility_local_path, SpreadsIdsOverBucketsOfTenThousand) {
    struct Row {
        int id;
        const char* kind;
        const char* path;
    };
    // The directory number is the id divided by 10000, cut towards zero and multiplied back: 10042
    // goes to 10000, -10001 to -10000, and -5 shares 0 with the ids up to 9999.
    const Row rows[] = {
        {0, "k_", "R/k_0/k_0"},
        {9999, "k_", "R/k_0/k_9999"},
        {10000, "k_", "R/k_10000/k_10000"},
        {42, "material_", "R/material_0/material_42"},
        {10042, "material_", "R/material_10000/material_10042"},
        {-5, "material_", "R/material_0/material_-5"},
        {-10001, "k_", "R/k_-10000/k_-10001"},
        {2147483647, "k_", "R/k_2147480000/k_2147483647"},
    };
    for (const Row& row : rows) EXPECT_EQ(Game_basic_mruby_utility::get_local_path(row.id, "R", row.kind), row.path);
}

TEST_F(Utility_test, ColourTakesTheLowByteOfEachWholeNumber) {
    struct Row {
        const char* array;
        uint32_t colour;
    };
    // Element 0 fills the lowest byte, missing elements count as 0 and a fifth is ignored. Floats
    // are cut to whole numbers before the low byte is taken: 300 is 0x12c and gives 2c, -1.9
    // becomes -1 and gives ff, 256.5 gives 00. For 1e30 and -1e30 the answers are the low bytes of
    // the largest and smallest 64-bit integers.
    const Row rows[] = {
        {"[255, 128, 0, 255]", 0xff0080ffu},
        {"[10, 20, 30]", 0x001e140au},
        {"[]", 0u},
        {"[1.9, 2.9, 3.9, 4.9]", 0x04030201u},
        {"['16', nil, 2, 3]", 0x03020010u},
        {"[300, -1]", 0x0000ff2cu},
        {"[2**32 + 5]", 5u},
        {"[-1.9, 256.5]", 0x0000ffu},
        {"[1e30, -1e30, 0.0 / 0.0]", 0x000000ffu},
        {"[1, 2, 3, 4, 5]", 0x04030201u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(query(std::string("zlt_color(") + row.array + ")"), std::to_string(row.colour)) << row.array;
    EXPECT_EQ(query("zlt_color(5)"), "raised RuntimeError: a colour is an Array of numbers, not Integer.(zolta)");
    EXPECT_EQ(query("zlt_color(nil)"), "raised RuntimeError: a colour is an Array of numbers, not NilClass.(zolta)");
    EXPECT_EQ(query("zlt_color([BasicObject.new])").rfind("raised NoMethodError", 0), 0u);
}

TEST_F(Utility_test, ProjectIdComesFromTheCompiledCodesName) {
    ASSERT_TRUE(run("def zlt_in_a; zlt_project_id; end\n$block_a = proc { zlt_project_id }", "12345 7 :a.rb"));
    // This code carries id 8, yet no row expects 8: what counts is the code that calls
    // zlt_project_id, not the code that called the block.
    ASSERT_TRUE(run("def zlt_call(block); block.call; end", "12346 8 :b.rb"));
    ASSERT_TRUE(run("$system = zlt_project_id", "system:menu.rb"));
    ASSERT_TRUE(run("$menu = zlt_project_id", "0 start_menu :start.rb"));
    ASSERT_TRUE(run("$no_number = zlt_project_id", "12347 x :c.rb"));
    ASSERT_TRUE(run("$library = zlt_project_id", "zolta_basic"));
    // A fiber's frames end at its own base frame.
    ASSERT_TRUE(run("Fiber.new { $fiber = zlt_project_id }.resume", "12348 9 :f.rb"));
    struct Row {
        const char* expression;
        const char* answer;
    };
    // A second field of start_menu sets the name and leaves the id alone, x gives id 0, and the
    // names without such fields leave both outputs as they were.
    const Row rows[] = {
        {"zlt_in_a", "[7, \"unset\"]"},
        {"zlt_call($block_a)", "[7, \"unset\"]"},
        {"[1, 2].map { zlt_call($block_a) }", "[[7, \"unset\"], [7, \"unset\"]]"},
        {"zlt_call(proc { zlt_project_id })", "[-1, \"unset\"]"},
        {"$system", "[-1, \"unset\"]"},
        {"$menu", "[-1, \"start_menu\"]"},
        {"$no_number", "[0, \"unset\"]"},
        {"$library", "[-1, \"unset\"]"},
        {"$fiber", "[9, \"unset\"]"},
    };
    for (const Row& row : rows) EXPECT_EQ(query(row.expression), row.answer) << row.expression;
}

}  // namespace
}  // namespace zlt::test
