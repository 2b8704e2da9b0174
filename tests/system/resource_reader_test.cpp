/*
 * Checks how a resource name is turned into file content, using real files below the working
 * directory. Resource_reader tries its prefixes in order, "./resources/" before the bare name, and
 * hands out either a string or an open stream; both ways must choose the same file. The
 * FStream_utility tests cover the helpers for stream size and text, whose failures must leave the
 * caller's data alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "system/fstream_utility.h"
#include "system/resource_reader.h"

using zlt::system::FStream_utility;
using zlt::system::Resource_reader;
namespace fs = std::filesystem;

TEST(Resource_reader, prefixes_in_order) {
    Resource_reader reader;
    EXPECT_EQ(reader.prefixes, (std::vector<std::string>{"./resources/", ""}));
}

TEST(Resource_reader, candidate_order) {
    struct Case {
        const char* what;
        bool packaged;
        bool bare;
        const char* expected;
    };
    const Case cases[] = {
        {"both exist: the packaged one wins", true, true, "packaged"},
        {"only the bare name", false, true, "bare"},
        {"only below resources", true, false, "packaged"},
        {"neither", false, false, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own directory, a0 to a3, so files written for an earlier case cannot
        // become candidates in a later one.
        const std::string name = "a" + std::to_string(n++) + "/b.txt";
        if (c.packaged) zlt::test::write_file("resources/" + name, "packaged");
        if (c.bare) zlt::test::write_file(name, "bare");
        Resource_reader reader;
        EXPECT_EQ(reader.read_string(name), c.expected) << c.what;
        Resource_reader::Reader holder;
        // The bool tells whether a candidate was opened; read_string gives an empty string when
        // there is none, so only this call tells a missing file from an empty one.
        EXPECT_EQ(reader.get_reader_stream(name, holder), c.packaged || c.bare) << c.what;
        std::string streamed;
        // In the "neither" case the holder has no stream, and the text stays empty as the table
        // expects.
        if (holder.stream != nullptr)
            streamed.assign(std::istreambuf_iterator<char>(*holder.stream), std::istreambuf_iterator<char>());
        EXPECT_EQ(streamed, c.expected) << c.what;
    }
}

TEST(Resource_reader, text_stops_at_the_first_zero_byte) {
    zlt::test::write_file("resources/nul.txt", std::string("ab\0cd", 5));
    zlt::test::write_file("resources/empty.txt", "");
    Resource_reader reader;
    EXPECT_EQ(reader.read_string("nul.txt"), "ab");
    std::string out = "x";
    // An empty file counts as success and overwrites the "x", whereas the missing file in the last
    // check returns false.
    EXPECT_TRUE(reader.read_string_impl("./resources/empty.txt", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(reader.read_string_impl("./resources/missing.txt", out));
}

TEST(Resource_reader, directory_is_no_candidate) {
    // A directory opens as a stream here and reports an absurd size.
    fs::create_directories("resources/conf");
    // The directory of the same name comes first in the prefix order, so the bare file is reached
    // only if directories are passed over.
    zlt::test::write_file("conf", "bare");
    Resource_reader reader;
    EXPECT_EQ(reader.read_string("conf"), "bare");
    // An empty name leaves just the prefixes, and "./resources/" by itself is the directory made
    // above, so neither call may find anything.
    EXPECT_EQ(reader.read_string(""), "");
    Resource_reader::Reader holder;
    EXPECT_FALSE(reader.get_reader_stream("", holder));
    EXPECT_EQ(holder.stream, nullptr);
}

TEST(FStream_utility, size_keeps_the_read_position) {
    zlt::test::write_file("five.bin", "12345");
    std::ifstream in("five.bin", std::ios::binary);
    char two[2];
    in.read(two, 2);
    // Measuring must put the position back: two bytes were read, so the next one is '3'.
    EXPECT_EQ(FStream_utility::get_file_size(in), 5);
    EXPECT_EQ(in.get(), '3');
    in.read(two, 2);
    // The peek sets the end-of-file flag without the fail flag. Such a stream is still good enough
    // to measure and must give 5, not -1.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    ASSERT_TRUE(in.eof());
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(FStream_utility::get_file_size(in), 5);
}

TEST(FStream_utility, failed_stream_has_no_size) {
    std::ifstream missing("missing.bin", std::ios::binary);
    EXPECT_EQ(FStream_utility::get_file_size(missing), -1);
    std::string out = "kept";
    EXPECT_FALSE(FStream_utility::read_text(missing, out));
    EXPECT_EQ(out, "kept");

    zlt::test::write_file("five.bin", "12345");
    std::ifstream broken("five.bin", std::ios::binary);
    // The file itself is fine here; the flag alone must be enough to refuse it.
    broken.setstate(std::ios::failbit);
    EXPECT_EQ(FStream_utility::get_file_size(broken), -1);
    EXPECT_FALSE(FStream_utility::read_text(broken, out));
    EXPECT_EQ(out, "kept");
}

TEST(FStream_utility, short_read_is_a_failure) {
    // The size promises five bytes; reading from the middle delivers three.
    zlt::test::write_file("five.bin", "12345");
    std::ifstream in("five.bin", std::ios::binary);
    in.seekg(2);
    std::string out = "kept";
    // read_text starts at the current position and does not rewind. It fills the caller's string
    // only after a full read, so "kept" survives.
    EXPECT_FALSE(FStream_utility::read_text(in, out));
    EXPECT_EQ(out, "kept");
}
