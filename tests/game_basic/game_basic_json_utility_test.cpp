/*
 * Checks the JSON helper in both directions: text parsed into a value, and a value written as one
 * line. The parse tests cover accepted input, refused input that must leave the caller's value
 * alone, and the nesting limit. The last test joins the two halves by writing a value, parsing the
 * result and comparing, with numbers and bytes that are easily lost on the way.
 */
#include "game_basic/game_basic_json_utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace zlt::test {
namespace {

using game_basic::Game_basic_json_utility;

// Builds balanced text: depth 2 with the default inner gives "[[1]]".
std::string nested_arrays(int depth, const std::string& inner = "1") {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(Json_utility, ParsesWhatTheDefaultReaderTakes) {
    struct Row {
        const char* text;
        const char* written;
    };
    // Written text drops spaces and comments and puts object keys in sorted order, so b, a comes
    // out as a, b.
    const Row rows[] = {
        {"{\"a\": [1, 2.5, \"x\"], \"b\": null}", "{\"a\":[1,2.5,\"x\"],\"b\":null}"},
        {"  7  ", "7"},
        {"\"root string\"", "\"root string\""},
        {"// a comment\n[true, /* inside */ false]\n// after", "[true,false]"},
        {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}"},
    };
    for (const Row& row : rows) {
        Json::Value value;
        std::string error = "untouched";
        EXPECT_TRUE(Game_basic_json_utility::parse(row.text, value, &error)) << row.text << ": " << error;
        EXPECT_EQ(Game_basic_json_utility::write(value), row.written) << row.text;
    }
}

// jsoncpp hands back what it read before an error; none of it may come out.
TEST(Json_utility, RefusesCutAndTrailingTextAndLeavesTheValue) {
    const char* texts[] = {
        "",        "{\"a\": 1",  "[1, 2",      "\"open",     "{\"a\": 1} x", "[1] [2]",
        "[1,]",    "{'a': 1}",   "NaN",        "[1e400]",    "{\"a\" 1}",    "tru",
        "/* open", "[1] /* x",   "{\"a\":1}}", "\"a\\u00\"", "\xff",
    };
    for (const char* text : texts) {
        // Starts from a recognisable value, so that a half-read result such as the 1 and 2 of "[1,
        // 2" would show up as a change.
        Json::Value value("kept");
        std::string error;
        EXPECT_FALSE(Game_basic_json_utility::parse(text, value, &error)) << text;
        EXPECT_EQ(value, Json::Value("kept")) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    Json::Value value;
    EXPECT_FALSE(Game_basic_json_utility::parse("[1", value));  // no error text asked for
}

TEST(Json_utility, NestingStopsAtTheLimitWithoutThrowing) {
    Json::Value value;
    // The limit is inclusive: exactly depth_limit levels parse, and one more is refused.
    ASSERT_TRUE(Game_basic_json_utility::parse(nested_arrays(Game_basic_json_utility::depth_limit), value));
    std::string error;
    EXPECT_FALSE(Game_basic_json_utility::parse(nested_arrays(Game_basic_json_utility::depth_limit + 1), value, &error));
    // Ties the refusal to the nesting, since a syntax error would return false as well.
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
    // Far past jsoncpp's own limit, objects too.
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    // The braces balance, so depth is the only reason to refuse this text; the next one is never
    // closed either.
    EXPECT_FALSE(Game_basic_json_utility::parse(objects + "1" + std::string(100000, '}'), value));
    EXPECT_FALSE(Game_basic_json_utility::parse(std::string(1000000, '['), value));
    // Brackets inside strings and comments do not count.
    const std::string brackets(2000, '[');
    // The escaped quote in the middle must not end the string, or the second run of 2000 brackets
    // would be taken for nesting.
    EXPECT_TRUE(Game_basic_json_utility::parse("[\"" + brackets + "\\\"" + brackets + "\"]", value));
    EXPECT_TRUE(Game_basic_json_utility::parse("// " + brackets + "\n[/* " + brackets + " */ 1]", value));
}

TEST(Json_utility, WritesOneLineThatReadsBackTheSame) {
    Json::Value value(Json::objectValue);
    // Characters of two, three and four UTF-8 bytes, then a lone 0xff, which is not valid UTF-8,
    // and the control byte 0x7f.
    value["text"] = "\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xff \x7f";
    value["quote"] = "\"\\\n\t";
    value["min"] = Json::Int64(INT64_MIN);
    value["max"] = Json::Int64(INT64_MAX);
    value["umax"] = Json::UInt64(UINT64_MAX);
    value["reals"].append(0.1);
    value["reals"].append(-0.0);
    // Has to be written with a sign of being real: a bare 1 would read back as an integer and fail
    // the type check below.
    value["reals"].append(1.0);
    value["reals"].append(1e300);
    value["reals"].append(5e-324);
    value["nested"]["deep"] = Json::Value(Json::arrayValue);
    const std::string text = Game_basic_json_utility::write(value);
    // The newline inside "quote" must come out as an escape, or the text would span two lines.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // Bytes as they are: no \u escapes, no replacement characters.
    EXPECT_NE(text.find("\xf0\x9f\x98\x80 \xff \x7f"), std::string::npos) << text;

    Json::Value back;
    ASSERT_TRUE(Game_basic_json_utility::parse(text, back)) << text;
    EXPECT_EQ(back, value);
    EXPECT_EQ(back["text"].asString(), value["text"].asString());
    EXPECT_EQ(back["min"].asInt64(), INT64_MIN);
    EXPECT_EQ(back["umax"].asUInt64(), UINT64_MAX);
    for (Json::ArrayIndex i = 0; i < value["reals"].size(); ++i) {
        EXPECT_TRUE(back["reals"][i].isDouble());
        // isDouble() also holds for integers in jsoncpp, so the stored type is compared too.
        EXPECT_EQ(back["reals"][i].type(), Json::realValue) << i;
        EXPECT_EQ(back["reals"][i].asDouble(), value["reals"][i].asDouble()) << i;
    }
    // -0.0 == 0.0 is true, so the comparisons above cannot notice a lost sign.
    EXPECT_TRUE(std::signbit(back["reals"][1].asDouble()));
}

}  // namespace
}  // namespace zlt::test
