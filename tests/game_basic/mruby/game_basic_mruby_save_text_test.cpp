// The save text written straight from script values and read straight back,
// held against the JSON tree's way (the encoding into Json::Value, then
// jsoncpp's writer; jsoncpp's reader, then the decoding) that files were
// written and read with before.
#include "game_basic/mruby/game_basic_mruby_save_text.h"

#include <json/json.h>
#include <mruby/array.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "game_basic/game_basic_json_utility.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby/test_methods_fixture.h"

namespace zlt::test {
namespace {

using game_basic::Game_basic_json_utility;
using game_basic::Game_basic_mruby_method;
using game_basic::Game_basic_mruby_save_text;
using game_basic::Game_basic_mruby_utility;

mrb_value pair(mrb_state* mrb, mrb_value first, mrb_value second) {
    mrb_value both[] = {first, second};
    return mrb_ary_new_from_values(mrb, 2, both);
}

// [the text written straight, the tree's text with the engine's writer and
// its line end, the tree's text with Json::FastWriter]
mrb_value test_texts(mrb_state* mrb, mrb_value) {
    const mrb_value value = argument(mrb);
    std::string text;
    uint64_t size = 0;
    if (!Game_basic_mruby_save_text::encode(mrb, value, UINT64_MAX, text, size) || size != text.size())
        return mrb_nil_value();
    const Json::Value tree = Game_basic_mruby_utility::convert_to_json_object_symbol_encode_internal(mrb, value);
    mrb_value texts[] = {string_value(mrb, text), string_value(mrb, Game_basic_json_utility::write(tree) + "\n"),
                         string_value(mrb, Json::FastWriter().write(tree))};
    return mrb_ary_new_from_values(mrb, 3, texts);
}

mrb_value test_tree_text(mrb_state* mrb, mrb_value) {
    return string_value(mrb, Game_basic_json_utility::write(
                                 Game_basic_mruby_utility::convert_to_json_object_symbol_encode_internal(mrb, argument(mrb))));
}

// [fits, size, text] under a limit.
mrb_value test_limited(mrb_state* mrb, mrb_value) {
    mrb_value value = mrb_nil_value();
    mrb_int limit = 0;
    mrb_get_args(mrb, "oi", &value, &limit);
    std::string text = "left over";
    uint64_t size = 0;
    const bool fits = Game_basic_mruby_save_text::encode(mrb, value, static_cast<uint64_t>(limit), text, size);
    mrb_value result[] = {mrb_bool_value(fits), mrb_int_value(mrb, static_cast<mrb_int>(size)), string_value(mrb, text)};
    return mrb_ary_new_from_values(mrb, 3, result);
}

// [read, value], straight from the text.
mrb_value test_read(mrb_state* mrb, mrb_value) {
    const std::string text = text_argument(mrb);
    mrb_value value = mrb_nil_value();
    const bool read = Game_basic_mruby_save_text::decode(mrb, text.data(), text.size(), value);
    return pair(mrb, mrb_bool_value(read), value);
}

// [read, value] through the JSON tree.
mrb_value test_tree_read(mrb_state* mrb, mrb_value) {
    const std::string text = text_argument(mrb);
    Json::Value json;
    if (!Game_basic_json_utility::parse(text, json)) return pair(mrb, mrb_false_value(), mrb_nil_value());
    return pair(mrb, mrb_true_value(),
                Game_basic_mruby_utility::convert_from_json_object_symbol_decode_internal(mrb, json, mrb_ary_new(mrb)));
}

constexpr Game_basic_mruby_method::Kind instance = Game_basic_mruby_method::Kind::instance;
constexpr Game_basic_mruby_method::Thread script = Game_basic_mruby_method::Thread::script;

const Game_basic_mruby_method test_methods[] = {
    Game_basic_mruby_method::row<test_texts>("Object", "zlt_texts", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_tree_text>("Object", "zlt_tree_text", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_limited>("Object", "zlt_limited", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_read>("Object", "zlt_read", instance, MRB_ARGS_ANY(), script),
    Game_basic_mruby_method::row<test_tree_read>("Object", "zlt_tree_read", instance, MRB_ARGS_ANY(), script),
};

// Same class, value and order all the way down (Floats by sign too).
const char* helpers = R"(
def zlt_exact(a, b)
  return false unless a.class == b.class
  case a
  when Array then a.size == b.size && (0...a.size).all? { |i| zlt_exact(a[i], b[i]) }
  when Hash then zlt_exact(a.keys, b.keys) && a.keys.all? { |k| zlt_exact(a[k], b[k]) }
  when Float then a == b && (a != 0 || 1 / a == 1 / b)
  else a == b
  end
end
def zlt_refused(&block)
  block.call
  :none
rescue => e
  [e.class, e.message]
end
def zlt_nested(depth)
  x = 1
  depth.times { x = [x] }
  x
end
)";

// A Ruby literal of any bytes.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
    return out + "\"";
}

class Save_text_test : public Test_methods_fixture {
protected:
    void SetUp() override {
        Test_methods_fixture::SetUp();
        ASSERT_TRUE(define_methods(test_methods));
        ASSERT_TRUE(run(helpers));
    }
};

// Byte for byte the tree's text with the engine's writer; and, where the
// text is ASCII, with FastWriter as well (it writes other UTF-8 as \u
// escapes, which the engine's writer, as jsoncpp's writer of old, does not).
TEST_F(Save_text_test, the_text_is_the_json_writers_to_the_byte) {
    const char* values[] = {
        ":a", ":\"a b\"", ":\"\"", ":\"\\\"q\\\\\"", ":\"é\"", ":\"a\\0b\"",
        "\"\"", "\"plain\"", "\"\\\"\\\\/\"", "\"\\b\\f\\n\\r\\t\"", "(1..31).map(&:chr).join",
        "(1..255).map(&:chr).join", "\"\\x7f\"", "\"é日本😀\"", "\"\\xFF\\xFE\\xC3\"", "\"a\\0b\"", "\"t:x\"", "\"s:x\"",
        "\"</script>\"",
        "0", "-1", "2**31 - 1", "2**31", "-2**31", "-2**31 - 1", "2**32", "2**53 + 1", "9223372036854775807",
        "-9223372036854775807 - 1",
        "0.0", "-0.0", "1.0", "0.1", "1.5", "-2.5", "100.0", "1e-7", "1e16", "1e17", "1e20", "1e21", "1e300",
        "1.7976931348623157e308", "5e-324", "2.2250738585072014e-308", "123456789.123456789", "1.0 / 3",
        "nil", "true", "false", "[nil, true, false]", "[]", "{}", "[[[[]]]]", "[{}, [], {a: []}]",
        "{a: {\"a\" => [1, [2, {}]], b: []}, \"a\" => {x: nil}, :\"a b\" => \"a b\"}",
        "{\"b\" => 1, \"a\" => 2, c: 3, :\"\" => 4, \"\" => 5, \"aa\" => 6, \"a\\xff\" => 7, \"a\\x01\" => 8, z: 9}",
        // Names equal up to a NUL byte: the last one stands.
        "{\"a\\0x\" => 1, \"a\\0y\" => 2, b: 3, \"b\" => 4, :\"b\\0\" => 5}",
        "b = [1]; [b, b, {x: b}]",
        "(0...300).map { |i| {\"k#{i}\" => [i, i * 0.5, \"v\\n#{i}\", :\"s#{i}\"], i.to_s.to_sym => nil} }",
        "zlt_nested(512)",
    };
    for (const char* value : values)
        EXPECT_EQ(query(std::string("t = zlt_texts((") + value +
                        ")); t[0] == t[1] && (t[0].bytes.any? { |b| b >= 128 } || t[0] == t[2])"),
                  "true")
            << value << "\n" << query(std::string("zlt_texts((") + value + "))");
    EXPECT_EQ(query("zlt_texts({score: 10, 'name' => :easy})[0]"), R"("{\"s:score\":10,\"t:name\":\"s:easy\"}\n")");
}

// The same refusals, naming the same part first, as the tree's encoding.
TEST_F(Save_text_test, what_cannot_be_saved_is_refused_as_before) {
    const char* values[] = {
        "1..2", "proc {}", "Object.new", "Object", "[1, {a: {b: 1..2}}]", "1.0 / 0", "[-1.0 / 0]", "{a: 0.0 / 0}",
        "{1 => 2}", "{[1] => 2}", "{1 => 2, a: 1..2}", "{a: 1..2, 1 => 2}", "{\"x\\0\" => 1..2, \"x\" => 1}",
        "a = [1]; a << a", "h = {}; h[:h] = {x: [h]}; h", "zlt_nested(513)",
    };
    for (const char* value : values) {
        const std::string refused = query(std::string("zlt_refused { zlt_texts((") + value + ")) }");
        EXPECT_EQ(refused.rfind("[RuntimeError, \"cannot convert ", 0), 0u) << value << ": " << refused;
        EXPECT_EQ(refused, query(std::string("zlt_refused { zlt_tree_text((") + value + ")) }")) << value;
    }
}

// A value is counted before anything is made for it; the limit takes the
// line end in.
TEST_F(Save_text_test, a_text_over_the_limit_is_not_made) {
    EXPECT_EQ(query("zlt_limited('abc', 8)"), R"([true, 8, "\"t:abc\"\n"])");
    EXPECT_EQ(query("zlt_limited('abc', 7)"), R"([false, 8, ""])");
    EXPECT_EQ(query("zlt_limited('x' * 1000, 1000)"), R"([false, 1005, ""])");
    EXPECT_EQ(query("zlt_limited([\"a\\n\"] * 10, 81)"), R"([false, 82, ""])");
    // Refused for what it holds, whatever its size.
    EXPECT_EQ(query("zlt_refused { zlt_limited(['x' * 100, 1..2], 10) }"),
              R"x([RuntimeError, "cannot convert type \"Range\" to save.(zolta)"])x");
}

// Every text reads as it did through the tree: the same value (order of
// Hash keys, Float signs and classes too) or, both ways, none.
TEST_F(Save_text_test, texts_read_as_the_json_reader_reads_them) {
    const std::string texts[] = {
        "\"t:x\"\n", "{\"s:a\":1,\"s:list\":[1,\"t:x\",\"s:y\"],\"t:a\":\"s:b\"}\n", "\"x\"", "\"\"", "\"t:\"", "\"s:\"",
        "\"x:y\"", "\"T:x\"", "\"ab\"", "[[[]]]", "{}", "[]", "true", "false", "null", " [1 , 2] ", "{ \"t:a\" : 1 }",
        // Numbers.
        "0", "-0", "-0.0", "01", "[01]", "-", "+1", "1.", "1.e5", "1.5e3", "1E3", "1e-400", "2e-324", "4.9e-324",
        "1.7976931348623157e308", "9223372036854775807", "9223372036854775808", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
        "0.10000000000000001", "1e16",
        // Strings.
        "\"t:a\\nb\\t\\\"\\\\\\/\\b\\f\\r\"", "\"t:\\u00e9\\u65e5\\ud83d\\ude00\"", "\"t:\\uD800\\u0041\"", "\"t:\\uDC00\"",
        "\"t:a\\u0000b\"", "\"\\u0074:escaped prefix\"", "\"\\u0073:sym\"", "\"s:\\u0000\"", "\"s:a\\nb\"", "\"t:raw\nline\"",
        "\"t:\xC3\xA9\xFF\"", "\"t:" + std::string(5000, 'x') + "\"", "\"t:" + std::string(300, 'a') + "\\n\"",
        // Members: by name, the last of a name standing; names that come to
        // one key after the prefix or a NUL byte.
        "{\"t:b\":1,\"t:a\":2,\"t:b\":3}", "{\"ab\":1,\"t:ab\":2}", "{\"t:ab\":2,\"ab\":1}",
        "{\"t:a\\u0000x\":1,\"t:a\\u0000y\":2,\"t:a\":3}", "{\"s:z\":1,\"t:a\":2,\"s:a\":3,\"\":4,\"s\":5}",
        "{\"\\u0074:k\":{\"s:x\":[]},\"t:k\":1}", "{\"\":1,}",
        // Comments and a byte-order mark.
        "1/*/", "[/*c*/1]", "{/*c*/\"t:a\":1/*d*/}", "1 //x", "1 //x\r\n", "/* lead */ 2", "2 /* trail */",
        "\xEF\xBB\xBF\"t:bom\"",
        // Not one value.
        "", " ", "\n", "1e400", "-1e400", "1.7976931348623159e308", "/*/1", "[ /*c*/ ]", "{\"t:a\"/*c*/:1}", "1 /",
        "1 /*", "-e5", "1e", "1e+", "--1", ".5", "0x10", "Infinity", "-Infinity", "+Infinity", "NaN", "\x01", "tru",
        "truex", "nul", "1 2", "[1,]", "{\"t:a\":1,}", "[1,,2]", "{\"t:a\" 1}", "{1:2}", "{\"t:a\":1", "[1",
        "\"t:abc", "\"t:abc\\", "\"t:abc\\\"", "\"t:\\uD800\"", "\"t:\\uD800x\"", "\"t:\\uD800xxxxxx\"", "\"t:\\x\"",
        "\"t:\\u12G4\"", "'t:single'", "{\"s:level\":", std::string("\x89PNG\r\n\x1a\n", 8),
    };
    for (const std::string& text : texts) {
        const std::string bytes = literal(text);
        EXPECT_EQ(query("a = zlt_read(" + bytes + "); b = zlt_tree_read(" + bytes +
                        "); [a[0] == b[0], zlt_exact(a[1], b[1])]"),
                  "[true, true]")
            << text << "\nstraight: " << query("zlt_read(" + bytes + ")")
            << "\ntree: " << query("zlt_tree_read(" + bytes + ")");
    }
}

TEST_F(Save_text_test, nesting_reads_up_to_the_depth_limit) {
    EXPECT_EQ(query("r = zlt_read(zlt_texts(zlt_nested(512))[0]); x = r[1]; d = 0; (x = x[0]; d += 1) while x.is_a?(Array); "
                    "[r[0], d, x]"),
              "[true, 512, 1]");
    EXPECT_EQ(query("zlt_read('[' * 513 + ']' * 513)"), "[false, nil]");
    EXPECT_EQ(query("zlt_read('{\"t:a\":' * 513 + '1' + '}' * 513)"), "[false, nil]");
    EXPECT_EQ(query("zlt_read('[' * 100000)"), "[false, nil]");
}

// Where the tree's way gave up with an error of the interpreter, a file
// that no save makes reads as no value.
TEST_F(Save_text_test, a_symbol_longer_than_the_interpreter_takes_is_no_value) {
    EXPECT_EQ(query("zlt_read('\"s:' + 'a' * 65534 + '\"')[1].size"), "65534");
    EXPECT_EQ(query("zlt_read('[\"s:' + 'a' * 65535 + '\"]')"), "[false, nil]");
    EXPECT_EQ(query("zlt_read('{\"s:' + 'a' * 70000 + '\":1}')"), "[false, nil]");
}

// Many objects: the collector runs while they are made and keeps them all.
TEST_F(Save_text_test, values_made_while_the_collector_runs_are_kept) {
    EXPECT_EQ(query("t = '[' + (['{\"t:k\":[\"t:s\",\"s:y\",1.5]}'] * 30000).join(',') + ']'; v = zlt_read(t); "
                    "[v[0], v[1].size, v[1].all? { |h| h == {'k' => ['s', :y, 1.5]} }, zlt_exact(v, zlt_tree_read(t))]"),
              "[true, 30000, true, true]");
    EXPECT_EQ(query("v = zlt_read('{' + (0...20000).map { |i| \"\\\"t:#{i}\\\":\\\"t:#{'x' * 30}\\\"\" }.join(',') + '}'); "
                    "[v[0], v[1].size, v[1]['19999']]"),
              "[true, 20000, \"" + std::string(30, 'x') + "\"]");
}

}  // namespace
}  // namespace zlt::test
