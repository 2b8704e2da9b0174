/*
 * Feeds settings texts to Game_escape_settings::parse and compares the limits, service address,
 * host list and log lines that come out. The big table runs first on texts alone; the last test
 * writes real files and goes through load, where the choice between two places matters. The log
 * grows through a whole test, so the table looks just at what each row added. An unusable service
 * does not throw: it leaves base_url empty and puts the reason in service_problem.
 */
#include <gtest/gtest.h>

#include <optional>

#include "game_escape/game_escape_settings.h"
#include "support/test_support.h"
#include "system/logger.h"

using zlt::game_escape::Game_escape_settings;
using zlt::system::Limits;

namespace {

// The flush comes first because lines still held by the logger would be missing from the file, and
// a test that expects an error line would fail.
std::string log_text() {
    zlt::system::Logger::flush();
    return zlt::test::read_file("Log.txt");
}

// Returns the lines that begin with `start`, without their line ends. A last line with no newline
// still counts: its end is set to the text's size, and the next `at` lies one past it, which ends
// the loop.
std::vector<std::string> lines_of(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, start.size(), start) == 0) found.push_back(line);
        at = end + 1;
    }
    return found;
}

// A member without braces, so rows can place it in an object of their own. The address must match
// the one the table expects in base_url for rows that have a service.
const char* const service = "\"base_url\": \"http://127.0.0.1:18780\"";

// The limits text goes in as it is, so a row can also pass something that is no object, such as 5.
std::string with_limits(const std::string& limits) {
    return std::string("{") + service + ", \"limits\": " + limits + "}";
}

}  // namespace

// Each file: at most one Error line, naming the file and why; what the
// file does not give (or gives wrongly) keeps its default.
TEST(Game_escape_settings, a_bad_file_or_value_is_one_error_line_and_the_default_holds) {
    // Three expected sets besides the plain defaults. A row compares every limit listed below, so
    // a set must differ from the defaults in just the fields its text changes.
    const Limits defaults;
    Limits floors;
    // The smallest values still taken. The rows with 1048576 script bytes, 10000 pixels and 10
    // codes lie under these and fall back to the defaults.
    floors.script_memory_bytes = 16777216;
    floors.script_frame_seconds = 1;
    floors.log_file_bytes = 65536;
    floors.image_pixels = 65536;
    floors.save_value_bytes = 65536;
    floors.description_bytes = 65536;
    floors.description_codes = 64;
    floors.description_materials = 64;
    floors.code_bytes = 65536;
    Limits uppers;
    // 2^53 is 9007199254740992, the largest value taken. The row with 9007199254740994 is the next
    // whole number a double can hold, so it tests the upper edge without being rounded back onto
    // it.
    uppers.script_memory_bytes = uint64_t(1) << 53;
    uppers.script_frame_seconds = 86400;
    // Used where a good limit stands beside something bad: once without any base_url, once next to
    // a script_memory_bytes of 1. In both cases 70000 must survive, so one fault does not discard
    // the rest.
    Limits saves;
    saves.save_value_bytes = 70000;
    struct Row {
        std::optional<std::string> conf;  // none: no file
        std::string error;                // the one Error line; "" for none
        Limits limits;
        bool service;  // a service to ask
    };
    // An error text may be just a piece of the line, as the check is a search. Whether a service
    // exists and whether the limits are good are separate: a bad limit keeps the service, and a
    // missing base_url keeps the limits. An unknown limit such as "frames" gives no error line at
    // all.
    const Row rows[] = {
        {std::nullopt,
         "Error : conf/conf.json is missing (looked for resources/conf/conf.json and conf/conf.json). The player asks "
         "no service and the default limits hold.",
         defaults, false},
        {"", "Error : conf/conf.json is empty. The player asks no service and the default limits hold.", defaults,
         false},
        {" \n\t\n", "Error : conf/conf.json is empty.", defaults, false},
        {"{\n  \"base_url\": \"http://127.0.0.1:1\",\n  \"limits\": {\"image_pixels\" 1}\n}",
         "Error : conf/conf.json is no JSON: Line 3, Column 29: Missing ':' after object member name. The player "
         "asks no service and the default limits hold.",
         defaults, false},
        {"[1, 2]", "Error : conf/conf.json holds no JSON object.", defaults, false},
        {"{\"limits\": {\"save_value_bytes\": 70000}}", "Error : conf/conf.json names no service: it has no base_url.",
         saves, false},
        {"{\"base_url\": 5}",
         "Error : conf/conf.json names no service: its base_url must be an http:// or https:// address.", defaults,
         false},
        {"{\"base_url\": \"ftp://127.0.0.1\"}", "Error : conf/conf.json names no service: its base_url must be",
         defaults, false},
        // Comments are allowed, as in the shipped file.
        {std::string("{\n  // the service\n  ") + service + "\n}", "", defaults, true},
        {with_limits("{\"script_memory_bytes\": 16777216, \"script_frame_seconds\": 1, \"log_file_bytes\": 65536,"
                     " \"image_pixels\": 65536, \"save_value_bytes\": 65536, \"description_bytes\": 65536,"
                     " \"description_codes\": 64, \"description_materials\": 64, \"code_bytes\": 65536}"),
         "", floors, true},
        {with_limits("{\"script_memory_bytes\": 9007199254740992, \"script_frame_seconds\": 86400}"), "", uppers,
         true},
        {with_limits("{\"script_memory_bytes\": 1, \"save_value_bytes\": 70000}"),
         "Error : conf/conf.json limits.script_memory_bytes 1 must be a whole number from 16777216 to "
         "9007199254740992; the default 1073741824 holds.",
         saves, true},
        {with_limits("{\"script_memory_bytes\": 1048576}"), "limits.script_memory_bytes 1048576 must be", defaults,
         true},
        {with_limits("{\"image_pixels\": 10000}"),
         "Error : conf/conf.json limits.image_pixels 10000 must be a whole number from 65536 to 9007199254740992; "
         "the default 16777216 holds.",
         defaults, true},
        {with_limits("{\"script_frame_seconds\": 1e30}"),
         "Error : conf/conf.json limits.script_frame_seconds 1e+30 must be a number of seconds from 1 to 86400; the "
         "default 10 holds.",
         defaults, true},
        {with_limits("{\"script_frame_seconds\": 18446744073709551616}"),
         "Error : conf/conf.json limits.script_frame_seconds 1.8446744073709552e+19 must be", defaults, true},
        {with_limits("{\"script_frame_seconds\": 0.5}"), "limits.script_frame_seconds 0.5 must be", defaults, true},
        {with_limits("{\"save_value_bytes\": 9007199254740994}"), "limits.save_value_bytes 9007199254740994 must be",
         defaults, true},
        {with_limits("{\"log_file_bytes\": 65536.5}"), "limits.log_file_bytes 65536.5 must be a whole number", defaults,
         true},
        {with_limits("{\"image_pixels\": \"100000\"}"), "limits.image_pixels \"100000\" must be a whole number",
         defaults, true},
        {with_limits("5"), "Error : conf/conf.json limits must be an object; the defaults hold.", defaults, true},
        {with_limits("{\"description_codes\": 10}"),
         "limits.description_codes 10 must be a whole number from 64 to", defaults, true},
        {with_limits("{\"frames\": 3}"), "", defaults, true},
    };
    for (const Row& row : rows) {
        const std::string what = row.conf ? "\"" + *row.conf + "\"" : "no file";
        // The log's length before the parse marks where this row's lines start. Without it the
        // errors of earlier rows would be counted again.
        const size_t before = log_text().size();
        // The second argument tells a missing file from an empty one, since both pass an empty
        // text and yet must give different errors.
        const Game_escape_settings got = Game_escape_settings::parse(row.conf.value_or(""), row.conf.has_value());
        const std::vector<std::string> errors = lines_of(log_text().substr(before), "Error : ");
        if (row.error.empty()) {
            // errors.front() is evaluated just when the expectation fails, and then the list has
            // at least one entry, so it does not read from an empty vector.
            EXPECT_TRUE(errors.empty()) << what << ": " << errors.front();
        } else {
            // An ASSERT, because the next line reads errors[0]: with no error line the test has to
            // end here.
            ASSERT_EQ(errors.size(), 1u) << what << ": " << log_text().substr(before);
            EXPECT_NE(errors[0].find(row.error), std::string::npos) << what << ": " << errors[0];
        }
        EXPECT_EQ(got.limits.script_memory_bytes, row.limits.script_memory_bytes) << what;
        EXPECT_EQ(got.limits.script_frame_seconds, row.limits.script_frame_seconds) << what;
        EXPECT_EQ(got.limits.log_file_bytes, row.limits.log_file_bytes) << what;
        EXPECT_EQ(got.limits.image_pixels, row.limits.image_pixels) << what;
        EXPECT_EQ(got.limits.save_value_bytes, row.limits.save_value_bytes) << what;
        EXPECT_EQ(got.limits.description_bytes, row.limits.description_bytes) << what;
        EXPECT_EQ(got.limits.description_codes, row.limits.description_codes) << what;
        EXPECT_EQ(got.limits.description_materials, row.limits.description_materials) << what;
        EXPECT_EQ(got.limits.code_bytes, row.limits.code_bytes) << what;
        EXPECT_EQ(got.service_problem.empty(), row.service) << what << ": " << got.service_problem;
        // A base_url that was refused must not be kept: without a service the field is empty, even
        // for a text that gave an ftp address.
        EXPECT_EQ(got.base_url, row.service ? "http://127.0.0.1:18780" : "") << what;
        // The user's error is the line's reason, naming the file.
        if (!row.service) {
            EXPECT_EQ(got.service_problem.rfind("conf/conf.json ", 0), 0u) << what;
        }
    }
}

TEST(Game_escape_settings, hosts_are_the_service_and_the_allowed_ones) {
    const Game_escape_settings got = Game_escape_settings::parse(
        "{\"base_url\": \"https://api.example:8443/v1\", \"allowed_hosts\": [\"cdn.example\", 7, \"img.example\"]}",
        true);
    EXPECT_EQ(got.base_url, "https://api.example:8443/v1");
    EXPECT_EQ(got.allowed_hosts, (std::vector<std::string>{"api.example", "cdn.example", "img.example"}));
    EXPECT_NE(log_text().find("Warn : conf/conf.json allowed_hosts[1] skipped"), std::string::npos);
    // A bare string is not read as a list of one. The whole setting is ignored and the service's
    // host alone remains.
    const Game_escape_settings single =
        Game_escape_settings::parse("{\"base_url\": \"http://127.0.0.1:1\", \"allowed_hosts\": \"cdn.example\"}", true);
    EXPECT_EQ(single.allowed_hosts, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_NE(log_text().find("Warn : conf/conf.json allowed_hosts must be a list of host names; ignored."),
              std::string::npos);
}

// Below ./resources first, then the working directory's own.
TEST(Game_escape_settings, load_reads_the_packaged_file_first) {
    // The first load must run before the packaged file exists, otherwise it could not show that
    // the working directory's file is used when it stands alone.
    zlt::test::write_file("conf/conf.json", "{\"base_url\": \"http://127.0.0.2:2\"}");
    EXPECT_EQ(Game_escape_settings::load().base_url, "http://127.0.0.2:2");
    zlt::test::write_file("resources/conf/conf.json",
                          "{\"base_url\": \"http://127.0.0.1:1\", \"limits\": {\"save_value_bytes\": 123456}}");
    // Both files exist now. The other address and the limit of 123456 show that the packaged file
    // is the one read, although the working directory's file is still there.
    const Game_escape_settings got = Game_escape_settings::load();
    EXPECT_EQ(got.base_url, "http://127.0.0.1:1");
    EXPECT_EQ(got.limits.save_value_bytes, 123456u);
}
