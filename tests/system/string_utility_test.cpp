/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions with tables of input and exact
 * output. Malformed input never makes a conversion fail: bad bytes turn into U+FFFD, and unpaired
 * surrogate halves pass through. Both functions append to the output string, so each table case
 * starts with a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/string_utility.h"

using zlt::system::String_utility;

namespace {

// Builds a string from byte values. In a literal, a hex escape would also swallow hex digits that
// follow it, as in 0xC3 followed by the letter 'A'.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

struct Decode_case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

struct Encode_case {
    const char* what;
    std::u16string utf16;
    std::string utf8;
};

}  // namespace

TEST(String_utility, string_to_wstring_table) {
    // For the surrogate pair, F0 9F 98 80 decodes to 0x1F600. Less 0x10000 that is 0xF600, whose
    // upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00. In the malformed
    // cases each bad byte gives one 0xFFFD and decoding goes on with the very next byte, so a cut
    // four-byte form with three bytes left gives three marks and a valid 'A' behind a bad byte is
    // kept.
    const std::vector<Decode_case> cases = {
        {"empty", "", u""},
        {"ascii", "Az~", u"Az~"},
        {"two-byte form", bytes({0xC3, 0xA9}), {0xE9}},
        {"three-byte form", bytes({0xE0, 0xA4, 0x85}), {0x905}},
        {"four-byte form becomes a surrogate pair", bytes({0xF0, 0x9F, 0x98, 0x80, 0x41}),
         {0xD83D, 0xDE00, 0x41}},
        {"highest code point", bytes({0xF4, 0x8F, 0xBF, 0xBF}), {0xDBFF, 0xDFFF}},
        {"stray byte keeps the bytes after it", bytes({0x80, 0x41, 0x42, 0x43, 0x44}),
         {0xFFFD, 0x41, 0x42, 0x43, 0x44}},
        {"lead byte without continuation", bytes({0xC3, 0x41}), {0xFFFD, 0x41}},
        {"two-byte lead cut by the end", bytes({0x41, 0xC3}), {0x41, 0xFFFD}},
        {"three-byte lead cut by the end", bytes({0xE0, 0xA4}), {0xFFFD, 0xFFFD}},
        {"four-byte lead cut by the end", bytes({0xF0, 0x9F, 0x98}), {0xFFFD, 0xFFFD, 0xFFFD}},
        {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80, 0x41}),
         {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x41}},
        {"never a lead byte", bytes({0xF8, 0xFF, 0x41}), {0xFFFD, 0xFFFD, 0x41}},
        // Kept as they always decoded: overlong forms and encoded surrogates.
        {"overlong two-byte form", bytes({0xC0, 0xAF}), {0x2F}},
        {"encoded surrogate half", bytes({0xED, 0xA0, 0xBD}), {0xD83D}},
    };
    for (const Decode_case& c : cases) {
        std::u16string out;
        String_utility::string_to_wstring(c.utf8, out);
        EXPECT_EQ(out, c.utf16) << c.what;
    }
}

TEST(String_utility, wstring_to_string_table) {
    // 0x7FF and 0x800 stand on either side of the step from two to three bytes. A half without its
    // partner is written as a three-byte form, so 0xD83D becomes ED A0 BD; the decoding table
    // reads those bytes back as the same half. A high half must not use up the ordinary character
    // behind it.
    const std::vector<Encode_case> cases = {
        {"empty", u"", ""},
        {"ascii", u"Az~", "Az~"},
        {"two-byte range", {0xE9, 0x7FF}, bytes({0xC3, 0xA9, 0xDF, 0xBF})},
        {"three-byte range", {0x905, 0x800, 0xFFFF}, bytes({0xE0, 0xA4, 0x85, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF})},
        {"surrogate pair", {0xD83D, 0xDE00}, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"highest pair", {0xDBFF, 0xDFFF}, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {"lone high half", {0xD83D, 0x41}, bytes({0xED, 0xA0, 0xBD, 0x41})},
        {"lone high half at the end", {0x41, 0xD83D}, bytes({0x41, 0xED, 0xA0, 0xBD})},
        {"lone low half", {0xDE00}, bytes({0xED, 0xB8, 0x80})},
        {"halves in the wrong order", {0xDE00, 0xD83D},
         bytes({0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD})},
    };
    for (const Encode_case& c : cases) {
        std::string out;
        String_utility::wstring_to_string(c.utf16, out);
        EXPECT_EQ(out, c.utf8) << c.what;
    }
}

TEST(String_utility, appends_behind_earlier_content) {
    std::u16string wide = u"ab";
    // Earlier content stays, so a caller that reuses a string must clear it first.
    String_utility::string_to_wstring("cd", wide);
    EXPECT_EQ(wide, u"abcd");
    std::string narrow = "xy";
    String_utility::wstring_to_string(u"z", narrow);
    EXPECT_EQ(narrow, "xyz");
}

TEST(String_utility, mixed_text_round_trips) {
    // Mixes one-, three- and four-byte forms, so a wrong step after any of them would shift the
    // rest of the text.
    const std::string text = "Score: 12 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80!";
    std::u16string wide;
    String_utility::string_to_wstring(text, wide);
    EXPECT_EQ(wide, u"Score: 12 \u65E5\u672C\u8A9E \U0001F600!");
    std::string back;
    String_utility::wstring_to_string(wide, back);
    EXPECT_EQ(back, text);
}
