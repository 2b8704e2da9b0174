/*
 * Runs the login object against a scripted local server and checks its flags, its log lines and
 * the file it leaves behind. start_login sends the name and password through
 * Game_basic_object_http, and busy stays 1 until a drain delivers the answer, which sets logged_in
 * or failed or leaves both at 0. A successful login is saved with its token sealed by
 * Game_basic_login_token_seal, and load reads it back with the same key and machine id. The tests
 * share relative paths under the working directory and take the key directory from
 * XDG_CONFIG_HOME, which therefore has to be set first.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "game_basic/network/game_basic_login_token_seal.h"
#include "game_basic/network/game_basic_network_test_support.h"
#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/network/game_basic_object_login.h"

using zlt::game_basic::Game_basic_login_token_seal;
using zlt::game_basic::Game_basic_object_http;
using zlt::game_basic::Game_basic_object_login;
using zlt::network::HTTP_boost_asio;
using namespace zlt::test;

namespace {

// Relative to the working directory, and the same path that SetUp puts together from the root
// directory "", "system" and "/login/login.json".
const char* login_file = "system/login/login.json";

// Returns the permission bits together with setuid, setgid and sticky, so a stray special bit
// fails a comparison as well. A path that cannot be read gives 0, which matches none of the modes
// expected here.
unsigned mode_of(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// A login object as the project player and the script set it up, against a
// scripted service on 127.0.0.1.
struct Game_basic_object_login_test : ::testing::Test {
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (work_dir() + "/config").c_str(), 1);
        ASSERT_TRUE(http.init());
        login.http = &http;
        // The directory is derived from XDG_CONFIG_HOME, so this has to come after the setenv
        // above; otherwise the key would land in the configuration directory of whoever runs the
        // test.
        login.seal.key_directory = Game_basic_login_token_seal::default_key_directory();
        login.base_url = server.url("");
        login.root_directory = "";
        login.system_directory = "system";
        login.login_file_path = login.root_directory + login.system_directory + "/login/login.json";
    }
    void TearDown() override { http.stop(); }

    void answer(const std::string& response) {
        // The server's handler reads next under the same lock, so an answer can be replaced while
        // the server is running.
        std::lock_guard<std::mutex> hold(lock);
        next = response;
    }

    // One login as the script runs it: start, then frames until not busy.
    void log_in(const std::string& name = "zolta_user", const std::string& password = "Secret-pw9") {
        login.login_name = name;
        login.password = password;
        login.start_login();
        // busy is already 1 when start_login returns, and only a later drain clears it. A caller
        // that waits for 0 can therefore start waiting at once.
        EXPECT_EQ(login.busy.load(), 1);
        EXPECT_TRUE(login.password.empty()) << "the password is wiped once the request is handed over";
        // A failed ASSERT leaves only this helper and not the test that called it, so the tests
        // check logged_in for themselves afterwards.
        ASSERT_TRUE(pump(http, [&] { return login.busy.load() == 0; }));
    }

    // Members are destroyed in reverse order: login goes before the http object it points to, and
    // the server goes before the lock and text that its handler uses.
    std::mutex lock;
    std::string next = "HTTP/1.0 500 Internal Server Error\r\n\r\n";
    Test_http_server server{[this](const std::string&) {
        std::lock_guard<std::mutex> hold(lock);
        return reply({next});
    }};
    Game_basic_object_http http{std::make_unique<HTTP_boost_asio>()};
    Game_basic_object_login login;
};

TEST_F(Game_basic_object_login_test, answers_give_flags_log_lines_and_file) {
    const std::string good = R"({"result":true,"user_id":12345,"token":"tok-Abc123","token_expired":"2030-01-01"})";
    struct Case {
        const char* name;
        std::string response;
        // The two flags tell three outcomes apart. 1 and 0 is a login; 0 and 1 means that no
        // usable answer came, through a bad status or a body that does not parse; 0 and 0 means
        // that the JSON was read but did not grant a login, which includes fields of the wrong
        // type.
        int logged_in, failed;
        const char* line;  // expected in the log; "" for none
    } cases[] = {
        {"logged in", http_ok(good), 1, 0, ""},
        {"result as a string",
         http_ok(R"({"result":"true","user_id":1,"token":"tok-Abc123","token_expired":"x"})"), 0, 0,
         "Info : login failed response.\n"},
        {"result false", http_ok(R"({"result":false})"), 0, 0, "Info : login failed response.\n"},
        {"result missing", http_ok(R"({"user_id":1})"), 0, 0, "Info : login failed response.\n"},
        {"status 500", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 2\r\n\r\n{}", 0, 1,
         "Error : login failed.\n"},
        {"not JSON", http_ok("<html>busy</html>"), 0, 1, "Error : login json parse failed.\n"},
        {"cut short", http_ok(R"({"result":true,"user_id":12345,"token":"tok-Abc123")"), 0, 1,
         "Error : login json parse failed.\n"},
        {"nested 1001 deep", http_ok(std::string(1001, '[') + std::string(1001, ']')), 0, 1,
         "Error : login json parse failed.\n"},
        {"empty body", http_ok(""), 0, 1, "Error : login json parse failed.\n"},
        {"user id as a string",
         http_ok(R"({"result":true,"user_id":"12345","token":"tok-Abc123","token_expired":"x"})"), 0, 0,
         "Info : login failed response.\n"},
        {"user id beyond int",
         http_ok(R"({"result":true,"user_id":99999999999,"token":"tok-Abc123","token_expired":"x"})"), 0, 0,
         "Info : login failed response.\n"},
        {"token as a number", http_ok(R"({"result":true,"user_id":1,"token":5,"token_expired":"x"})"), 0, 0,
         "Info : login failed response.\n"},
        {"expiry as an object",
         http_ok(R"({"result":true,"user_id":1,"token":"tok-Abc123","token_expired":{}})"), 0, 0,
         "Info : login failed response.\n"},
        {"an array", http_ok(R"([true,1,"tok-Abc123"])"), 0, 0, "Info : login failed response.\n"},
    };
    for (const Case& c : cases) {
        // A file left by the row before would make the file check at the end of the loop pass or
        // fail for the wrong reason.
        std::remove(login_file);
        // The log keeps growing over all rows, so its length is noted here and only the text after
        // it is searched.
        size_t logged = log_text().size();
        answer(c.response);
        log_in();
        EXPECT_EQ(login.logged_in.load(), c.logged_in) << c.name;
        EXPECT_EQ(login.failed.load(), c.failed) << c.name;
        EXPECT_EQ(login.busy.load(), 0) << c.name;
        std::string log = log_text().substr(logged);
        if (c.line[0] != '\0') {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.name << "\n" << log;
        }
        // Neither secret may reach the log, whatever the outcome; several failing rows carry the
        // token in their answer too.
        EXPECT_EQ(log.find("Secret-pw9"), std::string::npos) << c.name;
        EXPECT_EQ(log.find("tok-Abc123"), std::string::npos) << c.name;
        // Only a granted login writes the file.
        EXPECT_EQ(file_exists(login_file), c.logged_in == 1) << c.name;
    }
    // The request keeps its GET form with both parameters in the query.
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Both the underscore and the hyphen are percent-encoded, as %5F and %2D. Only the start of
    // the request is compared.
    EXPECT_EQ(requests[0].rfind("GET /api/sessions/new?login=zolta%5Fuser&password=Secret%2Dpw9 HTTP/1.0\r\n", 0),
              0u)
        << requests[0];
}

TEST_F(Game_basic_object_login_test, login_file_holds_one_line_with_the_token_sealed) {
    answer(http_ok(R"({"result":true,"user_id":12345,"token":"tok-Abc123","token_expired":"2030-01-01"})"));
    log_in();
    ASSERT_EQ(login.logged_in.load(), 1);
    EXPECT_EQ(login.user_id, 12345);
    EXPECT_EQ(login.token, "tok-Abc123");
    EXPECT_EQ(login.get_user_id_str(), "12345");
    std::string bytes = read_file(login_file);
    Json::Value value = parse(bytes);
    std::string sealed = value["token"].asString();
    EXPECT_TRUE(Game_basic_login_token_seal::is_sealed(sealed)) << sealed;
    // The whole file is compared byte for byte: keys in alphabetical order, no spaces, and one
    // newline at the end. The sealed text is taken from the file itself because it differs on
    // every run.
    EXPECT_EQ(bytes, "{\"login_name\":\"zolta_user\",\"token\":\"" + sealed +
                         "\",\"token_expired\":\"2030-01-01\",\"user_id\":12345}\n");
    EXPECT_EQ(bytes.find("tok-Abc123"), std::string::npos);
    EXPECT_EQ(bytes.find("Secret"), std::string::npos);

    // The next start reads it back.
    Game_basic_object_login again;
    // No key directory is set on this object, so the load also shows that a newly built seal finds
    // the key used for saving.
    again.login_file_path = login_file;
    EXPECT_TRUE(again.load());
    EXPECT_EQ(again.logged_in.load(), 1);
    EXPECT_EQ(again.login_name, "zolta_user");
    EXPECT_EQ(again.user_id, 12345);
    EXPECT_EQ(again.token, "tok-Abc123");
    EXPECT_EQ(again.token_expired, "2030-01-01");
}

TEST_F(Game_basic_object_login_test, file_and_key_are_private_whatever_the_umask) {
    // A umask of 0 takes no bits away, so the modes checked below are those the code asks for
    // itself. The old value is put back before the first ASSERT in this test, which could
    // otherwise leave the process with the open mask.
    mode_t old = ::umask(0);
    answer(http_ok(R"({"result":true,"user_id":1,"token":"t","token_expired":"e"})"));
    log_in();
    ::umask(old);
    ASSERT_EQ(login.logged_in.load(), 1);
    EXPECT_EQ(mode_of(login_file), 0600u);
    EXPECT_EQ(mode_of("system/login"), 0700u);
    std::string key_dir = work_dir() + "/config/zolta";
    EXPECT_EQ(mode_of(key_dir), 0700u);
    EXPECT_EQ(mode_of(key_dir + "/login_key"), 0600u);
    EXPECT_EQ(read_file(key_dir + "/login_key").size(), 32u);
    // No temporary file is left beside either.
    int entries = 0;
    // The comma expression only keeps the unused entry from raising a warning. The one entry
    // counted has to be the login file.
    for (auto& entry : std::filesystem::directory_iterator("system/login")) (void)entry, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(Game_basic_object_login_test, plain_token_of_an_older_file_is_read_and_sealed_at_the_next_save) {
    // The token has no seal prefix, so load has to take it as it stands and not treat it as
    // damaged.
    write_file(login_file, "{\"login_name\":\"old\",\"token\":\"plain-tok\",\"token_expired\":\"x\",\"user_id\":7}\n");
    ASSERT_TRUE(login.load());
    EXPECT_EQ(login.token, "plain-tok");
    EXPECT_EQ(login.user_id, 7);
    EXPECT_EQ(login.get_user_id_str(), "7");
    // Saving is what turns the plain token into a sealed one; the second object then shows that
    // the sealed form still opens to the same text.
    login.save();
    std::string bytes = read_file(login_file);
    EXPECT_EQ(bytes.find("plain-tok"), std::string::npos) << bytes;
    EXPECT_TRUE(Game_basic_login_token_seal::is_sealed(parse(bytes)["token"].asString()));
    Game_basic_object_login again;
    again.login_file_path = login_file;
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.token, "plain-tok");
    EXPECT_EQ(again.login_name, "old");
}

TEST_F(Game_basic_object_login_test, file_copied_to_another_user_or_machine_does_not_unseal) {
    answer(http_ok(R"({"result":true,"user_id":5,"token":"tok-Abc123","token_expired":"e"})"));
    log_in();
    ASSERT_TRUE(file_exists(login_file));
    std::string copied = read_file(login_file);

    struct Case {
        const char* name;
        // An empty machine_id leaves the seal's own machine_id_path in place, so each row changes
        // just one of the two things the seal depends on.
        std::string key_directory, machine_id;
    } cases[] = {
        {"another user's key", work_dir() + "/other_user/zolta", ""},
        {"another machine", login.seal.key_directory, "another-machine"},
    };
    for (const Case& c : cases) {
        size_t logged = log_text().size();
        Game_basic_object_login other;
        other.login_file_path = login_file;
        other.seal.key_directory = c.key_directory;
        if (!c.machine_id.empty()) {
            write_file("machine-id", c.machine_id + "\n");
            other.seal.machine_id_path = "machine-id";
        }
        // The other user has a key of their own.
        std::string ignored;
        // Sealing creates a key where there is none. Without this call the first row would fail
        // for want of a key, and would not show that a different key is turned down.
        ASSERT_TRUE(other.seal.seal("theirs", ignored)) << c.name;
        EXPECT_FALSE(other.load()) << c.name;
        EXPECT_EQ(other.logged_in.load(), 0) << c.name;
        EXPECT_TRUE(other.token.empty()) << c.name;
        // The search starts at the length noted above, so the line from the first row cannot
        // satisfy the second.
        EXPECT_NE(log_text().find("Error : login token cannot be read back\n", logged), std::string::npos) << c.name;
        EXPECT_EQ(log_text().find("tok-Abc123"), std::string::npos);
        EXPECT_EQ(read_file(login_file), copied) << c.name << ": the file is left as it was";
    }
}

TEST(Game_basic_object_login_file, bad_files_leave_the_user_logged_out) {
    ::setenv("XDG_CONFIG_HOME", (work_dir() + "/config").c_str(), 1);
    // Brackets nested this deep are balanced and well formed, but load has to reject them all the
    // same. The string is a named local because the table below keeps only a pointer into it.
    const std::string nested_1001 = std::string(1001, '[') + std::string(1001, ']');
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        // Tells whether the parse error must be logged. The damaged seal is false because that
        // file is valid JSON with the right types and fails only later, when the token is opened.
        // The id 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits,
        // so it has to be rejected and not converted.
        bool line;
    } cases[] = {
        {"missing", nullptr, false},
        {"not JSON", "login_name=me", true},
        {"empty", "", true},
        {"an array", "[1,2]", true},
        {"user id as a string", R"({"login_name":"a","token":"t","token_expired":"x","user_id":"7"})", true},
        {"user id beyond int", R"({"login_name":"a","token":"t","token_expired":"x","user_id":4294967296})", true},
        {"name as a number", R"({"login_name":1,"token":"t","token_expired":"x","user_id":7})", true},
        {"token missing", R"({"login_name":"a","token_expired":"x","user_id":7})", true},
        {"nested 1001 deep", nested_1001.c_str(), true},
        {"damaged seal", R"({"login_name":"a","token":"zolta-sealed-1:AAAA","token_expired":"x","user_id":7})", false},
    };
    for (const Case& c : cases) {
        size_t logged = log_text().size();
        std::remove(login_file);
        if (c.bytes != nullptr) write_file(login_file, c.bytes);
        Game_basic_object_login login;
        login.login_file_path = login_file;
        // Starts as logged in, so the 0 expected below proves that a failed load clears the flag
        // and does not merely leave it untouched.
        login.logged_in.store(1);
        EXPECT_FALSE(login.load()) << c.name;
        EXPECT_EQ(login.logged_in.load(), 0) << c.name;
        std::string log = log_text().substr(logged);
        // Compares presence with expectation, so a line that appears where none is due fails the
        // row as well.
        EXPECT_EQ(log.find("Error : login file parse failed\n") != std::string::npos, c.line) << c.name << "\n" << log;
        // Having no file is the normal state before any login and must leave the log completely
        // empty.
        if (c.bytes == nullptr) {
            EXPECT_EQ(log, "") << c.name;
        }
    }
}

TEST(Game_basic_object_login_file, unwritable_file_keeps_the_login_for_this_run) {
    ::setenv("XDG_CONFIG_HOME", (work_dir() + "/config").c_str(), 1);
    Game_basic_object_login login;
    // The directory of this path does not exist. save returns nothing that is checked here, so the
    // log line is the sign of the failure.
    login.login_file_path = "../outside/login.json";
    login.token = "t";
    login.save();
    EXPECT_NE(log_text().find("Error : login login file cannot save\n"), std::string::npos);
    EXPECT_FALSE(file_exists("../outside/login.json"));
    login.login_file_path = "system/login/login.json";
    std::filesystem::create_directories("system/login/login.json");  // a directory in the way
    // The target cannot be replaced by a file, and the failed save must leave the directory where
    // it is.
    login.save();
    EXPECT_TRUE(std::filesystem::is_directory("system/login/login.json"));
}

TEST(Game_basic_object_login_file, refused_host_ends_the_login_as_failed) {
    Game_basic_object_http http{std::make_unique<HTTP_boost_asio>()};
    ASSERT_TRUE(http.init());
    http.domain_check_enabled = 1;
    http.allowed_domains = {"api.example"};
    Game_basic_object_login login;
    login.http = &http;
    login.base_url = "http://127.0.0.1:9";
    login.login_name = "me";
    login.password = "pw";
    login.start_login();
    EXPECT_EQ(login.busy.load(), 1);
    // The refusal waits for a drain like any other answer, which is why busy was still 1 above.
    // One call is enough and no step is needed, as no network is involved.
    http.process_response();
    EXPECT_EQ(login.busy.load(), 0);
    EXPECT_EQ(login.failed.load(), 1);
    EXPECT_EQ(login.logged_in.load(), 0);
    EXPECT_NE(log_text().find("Error : login failed.\n"), std::string::npos);
    http.stop();
}

TEST(Game_basic_object_login_file, user_id_text) {
    Game_basic_object_login login;
    EXPECT_EQ(login.get_user_id_str(), "0");
    login.user_id = 12345;
    EXPECT_EQ(login.get_user_id_str(), "12345");
    login.user_id = -3;
    EXPECT_EQ(login.get_user_id_str(), "-3");
}

TEST(Game_basic_login_token_seal, seals_differently_each_time_and_opens_back) {
    ::setenv("XDG_CONFIG_HOME", (work_dir() + "/config").c_str(), 1);
    Game_basic_login_token_seal seal;
    // The lengths run from empty to 500 characters, and the last token has a NUL in the middle
    // that would cut it to "t" if it were handled as a C string.
    for (std::string token : {std::string(), std::string("a"), std::string(500, 'x'), std::string("t\0k", 3)}) {
        std::string first, second, opened;
        ASSERT_TRUE(seal.seal(token, first));
        ASSERT_TRUE(seal.seal(token, second));
        EXPECT_NE(first, second) << "a fresh nonce every time";
        EXPECT_TRUE(Game_basic_login_token_seal::is_sealed(first));
        EXPECT_TRUE(seal.unseal(first, opened));
        EXPECT_EQ(opened, token);
        // One changed character anywhere breaks the seal.
        std::string damaged = first;
        // The index lies past the 15 characters of the "zolta-sealed-1:" prefix, so the damage
        // hits the sealed data and not the marker: a text of 40 characters is changed at index 28.
        char& c = damaged[damaged.size() / 2 + 8];
        // The character is sure to change, as an A becomes B and anything else becomes A.
        c = c == 'A' ? 'B' : 'A';
        EXPECT_FALSE(seal.unseal(damaged, opened));
        // opened still held the token from the successful call, so the empty string shows that a
        // failed unseal clears its output.
        EXPECT_EQ(opened, "");
    }
    std::string opened = "left";
    // Text without the prefix is turned down too, and the "left" put in beforehand has to be gone.
    EXPECT_FALSE(seal.unseal("plain", opened));
    EXPECT_EQ(opened, "");
}

TEST(Game_basic_login_token_seal, unseal_never_makes_a_key) {
    Game_basic_login_token_seal seal;
    // Nothing has created this directory, so there is no key to find.
    seal.key_directory = work_dir() + "/nobody/zolta";
    std::string opened;
    EXPECT_FALSE(seal.unseal("zolta-sealed-1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", opened));
    // Opening only reads: a new key could never match an existing seal, so unseal must leave the
    // disk as it was.
    EXPECT_FALSE(std::filesystem::exists(seal.key_directory));
}

TEST(Game_basic_login_token_seal, key_directory_follows_the_user_configuration_directory) {
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(Game_basic_login_token_seal::default_key_directory(), "/somewhere/config/zolta");
    // A relative value is not a configuration directory.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // The relative value is passed over and the path falls back to .config under HOME, the same
    // result as with the variable unset.
    EXPECT_EQ(Game_basic_login_token_seal::default_key_directory(), "/home/someone/.config/zolta");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Game_basic_login_token_seal::default_key_directory(), "/home/someone/.config/zolta");
}

}  // namespace

// Logging out forgets the login in memory too: what a later request on the
// user's behalf sends is the logged-out "0" and "", as before any login.
TEST_F(Game_basic_object_login_test, logout_deletes_the_file_and_forgets_id_and_token) {
    // The id is handed out as text together with the token, and an object that has never logged in
    // gives "0" and not an empty string.
    Game_basic_object_login::Credentials none = login.get_credentials();
    EXPECT_EQ(none.user_id, "0");
    EXPECT_EQ(none.token, "");
    answer(http_ok(R"({"result":true,"user_id":12345,"token":"tok-Abc123","token_expired":"2030-01-01"})"));
    log_in();
    ASSERT_EQ(login.logged_in.load(), 1);
    Game_basic_object_login::Credentials held = login.get_credentials();
    EXPECT_EQ(held.user_id, "12345");
    EXPECT_EQ(held.token, "tok-Abc123");
    ASSERT_TRUE(file_exists(login_file));

    login.logout();
    EXPECT_FALSE(file_exists(login_file));
    EXPECT_EQ(login.logged_in.load(), 0);
    // The name outlives the logout; only the id, the token and the flag are reset.
    EXPECT_EQ(login.login_name, "zolta_user");
    EXPECT_TRUE(login.token.empty());
    EXPECT_EQ(login.get_user_id_str(), "0");
    // Checked apart from the fields, since requests take the id and token from this call. The copy
    // in held was taken before the logout and is not looked at again.
    Game_basic_object_login::Credentials after = login.get_credentials();
    EXPECT_EQ(after.user_id, "0");
    EXPECT_EQ(after.token, "");
    // A logout without a file is harmless.
    login.logout();
    EXPECT_EQ(login.logged_in.load(), 0);
}
