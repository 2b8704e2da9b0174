/*
 * Feeds configuration text to the limits reader and compares every bound it returns, together with
 * the lines it adds to the log. A second test goes the whole way from the conf file on disk to the
 * process-wide limits, and puts those back afterwards.
 */
#include <gtest/gtest.h>

#include "game_escape/game_escape_limits.h"
#include "support/test_support.h"

using zlt::game_escape::Game_escape_limits;
using zlt::system::Limits;

TEST(Game_escape_limits, each_key_sets_its_bound_and_a_bad_value_keeps_the_default) {
    const Limits::Values defaults;
    struct Row {
        std::string conf;
        Limits::Values expected;
        std::string line;  // in Log.txt; "" when none
    };
    // Each bound gets a different number, so a key stored in the wrong field shows up.
    Limits::Values all;
    all.script_memory_bytes = 1048576;
    all.script_frame_seconds = 0.5;
    all.log_file_bytes = 4096;
    all.image_pixels = 100;
    all.save_value_bytes = 7;
    all.description_bytes = 8;
    all.description_codes = 9;
    all.description_materials = 10;
    all.code_bytes = 11;
    Limits::Values seconds;
    seconds.script_frame_seconds = 2;
    // A refused value leaves its default in place and logs an error naming the key: 0, the
    // fraction 1.5 and the quoted "100" all fail as whole numbers. An unknown key only warns, and
    // its neighbour still counts: script_frame_seconds becomes 2 although `frames` is ignored.
    const Row rows[] = {
        {"", defaults, ""},
        {"{\"base_url\": \"http://127.0.0.1:1\"}", defaults, ""},
        {"{\"limits\": {\"script_memory_bytes\": 1048576, \"script_frame_seconds\": 0.5, \"log_file_bytes\": 4096,"
         " \"image_pixels\": 100, \"save_value_bytes\": 7, \"description_bytes\": 8, \"description_codes\": 9,"
         " \"description_materials\": 10, \"code_bytes\": 11}}",
         all, ""},
        {"{\"limits\": {\"script_memory_bytes\": 0}}", defaults,
         "Error : conf/conf.json limits.script_memory_bytes must be a whole number of at least 1; the default "
         "1073741824 holds."},
        {"{\"limits\": {\"log_file_bytes\": 1.5}}", defaults,
         "Error : conf/conf.json limits.log_file_bytes must be a whole number of at least 1; the default 67108864 "
         "holds."},
        {"{\"limits\": {\"image_pixels\": \"100\"}}", defaults,
         "Error : conf/conf.json limits.image_pixels must be a whole number of at least 1"},
        {"{\"limits\": {\"script_frame_seconds\": -1}}", defaults,
         "Error : conf/conf.json limits.script_frame_seconds must be a number of seconds above 0; the default 10 "
         "holds."},
        {"{\"limits\": {\"script_frame_seconds\": 2, \"frames\": 3}}", seconds,
         "Warn : conf/conf.json limits.frames is no limit; ignored."},
        {"{\"limits\": 5}", defaults, "Error : conf/conf.json limits must be an object; the defaults hold."},
    };
    for (const Row& row : rows) {
        // The log keeps growing over the rows, so its length before the read marks where this
        // row's lines begin. Without that, a message from an earlier row could satisfy the search.
        const std::string before = zlt::test::read_file("Log.txt");
        const Limits::Values got = Game_escape_limits::read(row.conf);
        EXPECT_EQ(got.script_memory_bytes, row.expected.script_memory_bytes) << row.conf;
        EXPECT_EQ(got.script_frame_seconds, row.expected.script_frame_seconds) << row.conf;
        EXPECT_EQ(got.log_file_bytes, row.expected.log_file_bytes) << row.conf;
        EXPECT_EQ(got.image_pixels, row.expected.image_pixels) << row.conf;
        EXPECT_EQ(got.save_value_bytes, row.expected.save_value_bytes) << row.conf;
        EXPECT_EQ(got.description_bytes, row.expected.description_bytes) << row.conf;
        EXPECT_EQ(got.description_codes, row.expected.description_codes) << row.conf;
        EXPECT_EQ(got.description_materials, row.expected.description_materials) << row.conf;
        EXPECT_EQ(got.code_bytes, row.expected.code_bytes) << row.conf;
        const std::string added = zlt::test::read_file("Log.txt").substr(before.size());
        // A row without an expected line must add no text that mentions limits at all; other log
        // lines do not matter. Otherwise the expected text may be just the start of a message, as
        // in the image_pixels row.
        if (row.line.empty())
            EXPECT_EQ(added.find("limits"), std::string::npos) << row.conf << ": " << added;
        else
            EXPECT_NE(added.find(row.line), std::string::npos) << row.conf << ": " << added;
    }
}

TEST(Game_escape_limits, apply_reads_the_resources_conf) {
    // The path is relative, so the file lands under the test's working directory, where apply
    // looks for it.
    zlt::test::write_file("resources/conf/conf.json", "{\"limits\": {\"save_value_bytes\": 1234}}");
    Game_escape_limits::apply();
    EXPECT_EQ(Limits::get().save_value_bytes, 1234u);
    // A key absent from the file keeps its built-in default.
    EXPECT_EQ(Limits::get().image_pixels, Limits::Values().image_pixels);
    // The limits are shared by the whole process, so the 1234 would otherwise stay in force for
    // tests that run later. The checks above are EXPECTs, which do not end the test, so this line
    // is reached even when one fails.
    Limits::reset();
    EXPECT_EQ(Limits::get().save_value_bytes, Limits::Values().save_value_bytes);
}
