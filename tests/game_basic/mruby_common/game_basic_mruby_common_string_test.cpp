/*
 * Feeds Ruby string literals to the script interpreter and compares the inspected text that query
 * returns with the expected escapes. The same rules are checked for bare strings, for strings
 * nested in arrays, hashes and symbols, and for a call made while stopping.
 */
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {
namespace {

class String_inspect_test : public Script_fixture {};

TEST_F(String_inspect_test, EscapesControlBytesAndKeepsShortUtf8Sequences) {
    struct Row {
        const char* string;
        const char* inspected;
    };
    // The left column is script source, the right one the inspected text, quotes included. Two-
    // and three-byte sequences come back as they are, while a four-byte one turns into four octal
    // escapes.
    const Row rows[] = {
        {R"("")", R"("")"},
        {R"("a\"")", R"("a\"")"},
        {R"("\\")", R"("\\")"},
        {R"("\t\x01")", R"("\t\001")"},
        {R"("\a\b\t\n\v\f\r\e")", R"("\a\b\t\n\v\f\r\e")"},
        {"\"\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\"", "\"\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\""},
        {R"("\xF0\x9F\x98\x80")", R"("\360\237\230\200")"},
        {R"("a\xC3")", R"("a\303")"},
        {R"("x\0y")", R"("x")"},
        // Where the interpreter's own method differs: octal, not \xHH.
        {R"("\x7f\x1f\x80\xff")", R"("\177\037\200\377")"},
        // Only the high bit of the following bytes counts.
        {R"("\xC3\xC3")", "\"\xc3\xc3\""},
        {R"("\xE6\xFF\x80")", "\"\xe6\xff\x80\""},
        {R"("\xE6\x97")", R"("\346\227")"},
        {R"("\xE6\x97a")", R"("\346\227a")"},
        {R"("\xC3a")", R"("\303a")"},
        // No backslash before a number sign.
        {R"('#{x} #$y #@z')", R"("#{x} #$y #@z")"},
    };
    for (const Row& row : rows) EXPECT_EQ(query(row.string), row.inspected) << row.string;
}

TEST_F(String_inspect_test, ContainersInspectTheirStringsWithIt) {
    EXPECT_EQ(query(R"(["é", "\x01", :"é"])"), "[\"\xc3\xa9\", \"\\001\", :\"\xc3\xa9\"]");
    EXPECT_EQ(query(R"({"k\x02" => ["\xF0"]})"), R"({"k\002"=>["\360"]})");
    // Two quotes plus the two bytes of é, which stays unescaped, make 4.
    EXPECT_EQ(query(R"("é".inspect.bytesize)"), "4");
}

TEST_F(String_inspect_test, AnswersNilWhileStopping) {
    EXPECT_EQ(answer_while_stopping("'text'", "inspect"), "nil");
}

}  // namespace
}  // namespace zlt::test
