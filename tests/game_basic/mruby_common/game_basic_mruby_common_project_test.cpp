// The start menu's project lists and thumbnails: requests to a scripted
// service, the list JSON read into script values, thumbnails downloaded
// into the cache and made textures through the game's loader.
#include "game_basic/mruby_common/start_menu_fixture.h"

namespace zlt::test {
namespace {

class Project_test : public Start_menu_fixture {};

TEST_F(Project_test, each_list_kind_asks_its_address) {
    answer("/api/projects.json", http_ok("[1]"));
    answer("/api/projects/hot.json", http_ok("[2]"));
    struct Case {
        const char* kind;
        const char* line;
    } cases[] = {
        {":new", "GET /api/projects.json? HTTP/1.0"},
        {"'hot'", "GET /api/projects/hot.json? HTTP/1.0"},
        // Before any login: user 0, no token.
        {":my", "GET /api/projects.json?token=&user%5Fid=0 HTTP/1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(query(std::string("$got = nil; $game.request_project_list_json(") + c.kind +
                        ") { |r| $got = $game.set_project_list_json(r.body) }.equal?($game)"),
                  "true");
        ASSERT_TRUE(wait_true("$got != nil"));
        EXPECT_EQ(request_lines().back(), c.line);
    }
    // No address for another kind, and no request without a block.
    EXPECT_EQ(query("$all = 0; $game.request_project_list_json(:all) { $all += 1 }.equal?($game)"), "true");
    EXPECT_EQ(query("$game.request_project_list_json(:new).equal?($game)"), "true");
    frames(30);
    EXPECT_EQ(request_lines().size(), 3u);
    EXPECT_EQ(query("[$all, ZoltaCommonTable[:http_table]]"), "[0, {}]");
}

TEST_F(Project_test, list_texts_become_script_values_or_nil) {
    const std::string deep = std::string(1001, '[') + std::string(1001, ']');
    struct Case {
        const char* name;
        std::string text;
        const char* value;
        bool warned;
    } cases[] = {
        {"valid", R"([{"id":12,"name":"a","thumb":"http://x/12.png","score":1.5,"open":true}])",
         R"([{"id"=>12, "name"=>"a", "open"=>true, "score"=>1.5, "thumb"=>"http://x/12.png"}])", false},
        {"comments", "// the newest\n[1, /* two */ 2]", "[1, 2]", false},
        {"empty", "", "nil", false},
        {"cut short", R"([{"id":12},{"id")", "nil", true},
        {"nested 1001 deep", deep, "nil", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t logged = log_text().size();
        // The text goes in through a global the test sets on the script thread.
        auto text = std::make_shared<std::string>(c.text);
        host->add_callback([this, text] {
            mrb_state* mrb = host->get_mrb();
            mrb_gv_set(mrb, mrb_intern_lit(mrb, "$zlt_text"), mrb_str_new(mrb, text->data(), text->size()));
        });
        EXPECT_EQ(query("$game.set_project_list_json($zlt_text)"), c.value);
        const bool warned = log_text().substr(logged).find("Warn : project list json parse failed") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }
}

}  // namespace
}  // namespace zlt::test
