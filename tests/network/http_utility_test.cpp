/*
 * Checks the string helpers behind the HTTP client with tables of inputs and expected outputs,
 * without any network. They cover the way out (percent encoding, joining parameters, splitting a
 * URL) and the way back (parsing header lines, deciding whether a body has a marked end). Where a
 * helper writes through reference arguments, the tests fill these beforehand to show what is
 * overwritten and what is kept.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "network/http_utility.h"

using zlt::network::HTTP_utility;
using Map = std::map<std::string, std::string>;

TEST(HTTP_utility, percent_encoding_keeps_only_letters_and_digits) {
    // Encoding works on bytes, not characters, so the two-byte sequence C3 A9 becomes two escapes,
    // with upper-case hex digits. The case with a zero byte passes its length explicitly, since
    // the string would otherwise end there.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"AZaz09", "AZaz09"},
        {"a b", "a%20b"},
        {"-._~", "%2D%2E%5F%7E"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\xff", 2), "%00%FF"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(HTTP_utility::uri_encode(c.in), c.out) << c.in;
    EXPECT_EQ(HTTP_utility::encimpl('.'), "%2E");
    EXPECT_EQ(HTTP_utility::encimpl('q'), "q");
}

TEST(HTTP_utility, parameters_join_in_byte_order) {
    EXPECT_EQ(HTTP_utility::join_params({}), "");
    // An empty value keeps its equals sign.
    EXPECT_EQ(HTTP_utility::join_params({{"k", ""}}), "k=");
    EXPECT_EQ(HTTP_utility::join_params({{"b", "x y"}, {"a", "1"}}), "a=1&b=x%20y");
    // Upper case sorts before lower case: B is byte 0x42 and a is 0x61.
    EXPECT_EQ(HTTP_utility::join_params({{"a", "1"}, {"B", "2"}}), "B=2&a=1");
}

TEST(HTTP_utility, header_lines_parse_with_the_blank_rules) {
    // A line counts once its carriage return is seen; text without one is dropped. Blanks after
    // the colon go, but trailing blanks and tabs stay, so "B:  2 " gives "2 ". One blank before
    // the colon is removed, two are both kept. A line without a colon becomes its own name and
    // value, and a repeated name keeps the last value.
    struct Case {
        std::string text;
        Map expected;
    } cases[] = {
        {"A: 1\rB:  2 \rA: 3\r\n", {{"A", "3"}, {"B", "2 "}}},
        {"Key : v\r", {{"Key", "v"}}},
        {"Key  : v\r", {{"Key  ", "v"}}},
        {"  Lead: v\r", {{"Lead", "v"}}},
        {"no colon\r", {{"no colon", "no colon"}}},
        {": orphan\rNext: n\r", {{"", "orphan"}, {"Next", "n"}}},
        {"Content-Type: a\rcontent-type: b\r", {{"Content-Type", "a"}, {"content-type", "b"}}},
        {"Tab:\tv\r", {{"Tab", "\tv"}}},
        {"no carriage return", {}},
        {"", {}},
    };
    for (auto& c : cases) {
        Map headers;
        HTTP_utility::parse_header(c.text, headers);
        EXPECT_EQ(headers, c.expected) << c.text;
    }
    // Parsing adds to the map and does not clear it, so a caller who wants just the new fields
    // must pass an empty one.
    Map kept{{"Old", "x"}};
    HTTP_utility::parse_header("New: y\r\n", kept);
    EXPECT_EQ(kept, (Map{{"New", "y"}, {"Old", "x"}}));
}

TEST(HTTP_utility, urls_split_into_host_port_and_path) {
    struct Case {
        std::string url, host, port, path;
    } cases[] = {
        {"http://h", "h", "preset", ""},
        {"http://h/a/b?x=1", "h", "preset", "/a/b?x=1"},
        {"https://h:8443/a/b?x=1", "h", "8443", "/a/b?x=1"},
        {"http://h:8080", "h", "8080", ""},
        // A scheme or a colon further on belongs to the path.
        {"https://a/?u=http://b/x", "a", "preset", "/?u=http://b/x"},
        {"http://h/p?t=12:30", "h", "preset", "/p?t=12:30"},
        {"http://h:81/p?t=12:30", "h", "81", "/p?t=12:30"},
    };
    for (auto& c : cases) {
        // The port is left alone when the URL names none, so a caller can put the scheme's default
        // there first. Host and path are overwritten, the path with an empty string if there is
        // none.
        std::string host = "old", port = "preset", path = "old";
        EXPECT_TRUE(HTTP_utility::decomposit_url(c.url, host, port, path)) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

TEST(HTTP_utility, url_without_a_scheme_is_refused_with_empty_parts) {
    // The scheme must be lower case and stand at the very start, so a URL later in the text does
    // not count.
    for (std::string url : {"ftp://h/x", "h/x", "", "HTTP://h/x", "see http://h/x"}) {
        std::string host = "old", port = "preset", path = "old";
        EXPECT_FALSE(HTTP_utility::decomposit_url(url, host, port, path)) << url;
        EXPECT_EQ(host, "");
        // Host and path are cleared on refusal, but the port keeps its preset value.
        EXPECT_EQ(port, "preset");
        EXPECT_EQ(path, "");
    }
}

TEST(HTTP_utility, a_body_is_framed_by_a_content_length_or_the_chunked_coding) {
    // Without framing, the end of a body is known only from the close of the connection. A length
    // of 0 still frames, a length that is not a number does not, and field names match in any
    // case.
    struct Case {
        const char* what;
        Map headers;
        bool framed;
    } cases[] = {
        {"none", {{"Server", "t"}}, false},
        {"a length", {{"Content-Length", "12"}}, true},
        {"a length of 0", {{"content-length", " 0"}}, true},
        {"a length that is no number", {{"Content-Length", "twelve"}}, false},
        {"chunked in any case", {{"TRANSFER-ENCODING", "Chunked"}}, true},
        {"another coding", {{"Transfer-Encoding", "gzip"}}, false},
    };
    for (auto& c : cases) EXPECT_EQ(HTTP_utility::is_body_framed(c.headers), c.framed) << c.what;
}
