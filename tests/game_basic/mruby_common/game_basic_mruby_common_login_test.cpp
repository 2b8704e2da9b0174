// ZoltaCommonLogin and ZoltaCommonConfig of the start menu over the real
// "login", "http" and "download" objects and a scripted service.
#include "game_basic/mruby_common/start_menu_fixture.h"

namespace zlt::test {
namespace {

// Written by a successful login and removed by logout, so the tests use its existence as a sign of
// the stored login.
const char* const login_file = "system/login/login.json";
// The id and token here come back in later requests: after this answer a :my list asks with
// token=tok%2DAbc123 and user%5Fid=12345.
const std::string good_answer =
    R"({"result":true,"user_id":12345,"token":"tok-Abc123","token_expired":"2030-01-01"})";

class Login_test : public Start_menu_fixture {
protected:
    // start_login as the start menu calls it; the script goes on after it.
    void start_login() {
        // $calls counts the block's runs, and $in_block keeps what login? answered inside the
        // block, so a login state set only after the block would show up.
        ASSERT_TRUE(run("$calls = 0; $after = false; $login = $game.zlt_login\n"
                        "$login.start_login('zolta_user', 'Secret-pw9') { $calls += 1; $in_block = $login.login? }\n"
                        "$after = true"));
        // $after turns true only once start_login has returned, so the tests can read the login's
        // state without racing the request.
        ASSERT_TRUE(wait_true("$after"));
    }
};

TEST_F(Login_test, answers_give_the_login_the_block_the_lines_and_the_file) {
    // Well-formed JSON, with 1001 opening brackets and as many closing ones; it must fail like
    // text that is no JSON at all, because of its depth alone.
    std::string deep = std::string(1001, '[') + std::string(1001, ']');
    struct Case {
        const char* name;
        std::string response;
        bool refused;
        const char* logged_in;
        // A request that failed, not a name or password the service refused.
        const char* failed;
        // Text the case must add to the log; an empty one skips the check.
        const char* line;
    } cases[] = {
        {"logged in", http_ok(good_answer), false, "true", "false", ""},
        {"result false", http_ok(R"({"result":false})"), false, "false", "false", "Info : login failed response.\n"},
        {"status 500", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 2\r\n\r\n{}", false, "false", "true",
         "Error : login failed.\n"},
        {"not JSON", http_ok("<html>busy</html>", "text/html"), false, "false", "true",
         "Error : login json parse failed.\n"},
        {"nested 1001 deep", http_ok(deep), false, "false", "true", "Error : login json parse failed.\n"},
        {"refused host", http_ok(good_answer), true, "false", "true", "Error : login failed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by an earlier case, such as the successful first one, would otherwise make
        // the file check below meaningless.
        std::remove(login_file);
        answer("/api/sessions/new", c.response);
        {
            // The inner block drops the lock before start_login, so it is not held while the test
            // waits for the answer.
            std::lock_guard<system::Mutex> hold(http->mutex);
            // The refused case still has the good answer waiting at the server, so its failure can
            // come only from the domain check.
            http->domain_check_enabled = c.refused ? 1 : 0;
        }
        // Two cases expect the same parse error line; searching only the text logged from here on
        // keeps one from passing on the other's line.
        const size_t logged = log_text().size();
        start_login();
        // The block ran once, after the answer.
        EXPECT_EQ(query("[$login.login?, $calls, $in_block, $login.login_failed?]"),
                  std::string("[") + c.logged_in + ", 1, " + c.logged_in + ", " + c.failed + "]");
        // The file must exist exactly when the login succeeded: a refusal and a failed request
        // both leave none.
        EXPECT_EQ(file_exists(login_file), std::string(c.logged_in) == "true");
        const std::string log = log_text().substr(logged);
        if (c.line[0] != '\0') {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        // Checked for every case, since a failed login could leak the password into its error line
        // as easily as a successful one.
        EXPECT_EQ(log.find("Secret-pw9"), std::string::npos);
        EXPECT_EQ(log.find("tok-Abc123"), std::string::npos);
    }
    // The first request of the test, from the "logged in" case. Underscore and hyphen are
    // percent-encoded, so zolta_user is sent as zolta%5Fuser.
    EXPECT_EQ(request_lines().front(), "GET /api/sessions/new?login=zolta%5Fuser&password=Secret%2Dpw9 HTTP/1.0");
}

TEST_F(Login_test, logout_forgets_the_login_but_keeps_the_name) {
    answer("/api/sessions/new", http_ok(good_answer));
    answer("/api/projects.json", http_ok("[]"));
    start_login();
    ASSERT_EQ(query("$login.login?"), "true");
    ASSERT_TRUE(run("$game.request_project_list_json(:my) { |r| $mine = r.status }"));
    ASSERT_TRUE(wait_true("$mine == 200"));
    EXPECT_EQ(request_lines().back(), "GET /api/projects.json?token=tok%2DAbc123&user%5Fid=12345 HTTP/1.0");

    EXPECT_EQ(query("$login.logout.equal?($login)"), "true");
    EXPECT_FALSE(file_exists(login_file));
    EXPECT_EQ(query("[$login.login?, $login.login_name]"), "[false, \"zolta_user\"]");
    // Requests on the user's behalf no longer carry the old login.
    ASSERT_TRUE(run("$mine = nil; $game.request_project_list_json(:my) { |r| $mine = r.status }"));
    // $mine was set back to nil before this request; otherwise the 200 of the earlier one would
    // end the wait at once.
    ASSERT_TRUE(wait_true("$mine == 200"));
    EXPECT_EQ(request_lines().back(), "GET /api/projects.json?token=&user%5Fid=0 HTTP/1.0");
    // A logout without a file still clears the flag.
    EXPECT_EQ(query("$login.logout; $login.login?"), "false");
}

TEST_F(Login_test, wrong_arguments_raise_and_nothing_is_sent) {
    // rfind from position 0 can match only at the start, so the test fixes the exception class and
    // leaves the message free.
    EXPECT_EQ(query("$game.zlt_login.start_login('a')").rfind("raised ArgumentError", 0), 0u);
    EXPECT_EQ(query("$game.zlt_login.start_login('a', 5)").rfind("raised TypeError", 0), 0u);
    EXPECT_TRUE(request_lines().empty());
}

class Config_test : public Start_menu_fixture {};

TEST_F(Config_test, the_local_mode_is_kept_in_the_global_data_and_given_to_the_downloads) {
    EXPECT_EQ(query("$config = $game.zlt_config; $config.get_local_mode"), "false");
    // Ruby's truth rules decide the stored value: 0 and 'no' count as true, only nil and false as
    // false. The flag is the same choice as the number the download object holds.
    struct Case {
        const char* value;
        const char* stored;
        int flag;
    } cases[] = {{"0", "true", 1}, {"nil", "false", 0}, {"'no'", "true", 1}, {"false", "false", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(query(std::string("$config.set_local_mode(") + c.value + ").equal?($config)"), "true");
        EXPECT_EQ(query("$config.get_local_mode(:ignored)"), c.stored);
        EXPECT_EQ(download->local_mode.load(), c.flag);
        // Taken after the script calls and released at the end of each pass, so the script never
        // has to wait for it in the next pass.
        std::lock_guard<system::Mutex> hold(root->get_global_data().mutex);
        EXPECT_EQ(root->get_global_data().value["local_mode"].asBool(), std::string(c.stored) == "true");
    }
    EXPECT_EQ(query("$config.set_local_mode").rfind("raised ArgumentError", 0), 0u);
}

}  // namespace
}  // namespace zlt::test
