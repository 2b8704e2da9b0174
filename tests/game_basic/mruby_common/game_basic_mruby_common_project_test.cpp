// The start menu's project lists and thumbnails: requests to a scripted
// service, the list JSON read into script values, thumbnails downloaded
// into the cache and made textures through the game's loader.
#include "game_basic/mruby_common/start_menu_fixture.h"
#include "graphics/support/image_writer.h"
#include "renderer/texture_pool.h"

namespace zlt::test {
namespace {

class Project_test : public Start_menu_fixture {
protected:
    // A 2 x 1 PNG: the left pixel `red`, the right one blue.
    static std::string png(unsigned char red) {
        Png_picture picture;
        picture.width = 2;
        picture.height = 1;
        picture.rows = {{red, 0, 0, 255, 0, 0, 255, 255}};
        return write_png(picture);
    }
    // The project list the start menu would hold, with its thumbnails served.
    void serve_list() {
        for (int id : {10, 11, 12, 12345}) answer("/thumb/" + std::to_string(id) + ".png", http_ok(png(id), "image/png"));
        ASSERT_TRUE(run("$list = [{'id' => 10, 'thumb' => '" + server.url("/thumb/10.png") +
                        "'}, {'id' => '11', 'thumb' => '" + server.url("/thumb/11.png") +
                        "'}, {'id' => 12, 'thumb' => '" + server.url("/thumb/12.png") +
                        "'}, {'id' => 12345, 'thumb' => '" + server.url("/thumb/12345.png") + "'}]"));
    }
    // Loads as a script on the worker; frames flow until it has returned.
    std::string load_thumbs(const std::string& indexes) {
        return query("$game.load_project_thumb_cache($list, " + indexes + ")");
    }
    // The pixels the thumbnail's texture was given, as "r,g,b,a r,g,b,a".
    std::string uploaded(const std::string& name) {
        auto texture = root->get_texture_pool()->get_texture(name);
        auto* recording = dynamic_cast<Recording_texture*>(texture.get());
        if (recording == nullptr || recording->load_count == 0) return "(none)";
        std::string text;
        const std::vector<unsigned char>& p = recording->last_upload.pixels;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            text += (i > 0 ? " " : "") + std::to_string(p[i]) + "," + std::to_string(p[i + 1]) + "," +
                    std::to_string(p[i + 2]) + "," + std::to_string(p[i + 3]);
        return text;
    }
    void count_loading_phases() {
        auto* player = new Recording_subscene("player");
        root->set_subscene(player);
        trace().clear();
    }
};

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

TEST_F(Project_test, thumbnails_are_downloaded_in_index_order_and_become_textures) {
    serve_list();
    EXPECT_EQ(load_thumbs("[2, 0]"), "[:zolta_project_thumbnail_12, :zolta_project_thumbnail_10]");
    EXPECT_EQ(read_file("cache/thumbnail/thumb_0/thumb_12/thumb_12.png"), png(12));
    EXPECT_EQ(read_file("cache/thumbnail/thumb_0/thumb_10/thumb_10.png"), png(10));
    EXPECT_FALSE(file_exists("cache/thumbnail/thumb_0/thumb_11/thumb_11.png"));
    // The second load restored the new textures from those files.
    EXPECT_EQ(uploaded("zolta_project_thumbnail_12"), "12,0,0,255 0,0,255,255");
    EXPECT_EQ(uploaded("zolta_project_thumbnail_10"), "10,0,0,255 0,0,255,255");
    const std::string log = log_text();
    EXPECT_NE(log.find("Info : add thumb texture zolta_project_thumbnail_12, "
                       "cache/thumbnail/thumb_0/thumb_12/thumb_12.png"),
              std::string::npos);
    // A digit String is an id too, and large ids go to their bucket.
    EXPECT_EQ(load_thumbs("[1, 3]"), "[:zolta_project_thumbnail_11, :zolta_project_thumbnail_12345]");
    EXPECT_EQ(read_file("cache/thumbnail/thumb_10000/thumb_12345/thumb_12345.png"), png(12345 % 256));
}

TEST_F(Project_test, no_index_means_two_loading_phases_and_no_download) {
    serve_list();
    count_loading_phases();
    EXPECT_EQ(load_thumbs("[]"), "[]");
    EXPECT_EQ(trace_count("player.init_end"), 2u);
    for (const std::string& line : request_lines()) EXPECT_EQ(line.find("/thumb/"), std::string::npos) << line;
}

TEST_F(Project_test, entries_without_a_usable_id_are_left_out) {
    answer("/thumb/404.png", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    answer("/thumb/text.png", http_ok("this is no image", "text/plain"));
    ASSERT_TRUE(run("$list = [5, {'id' => 7}, {'thumb' => 'x'}, {'id' => {}, 'thumb' => 'x'}, "
                    "{'id' => '12a', 'thumb' => 'x'}, {'id' => 0, 'thumb' => 'x'}, {'id' => 2147483648, 'thumb' => 'x'}, "
                    "{'id' => 31, 'thumb' => '" + server.url("/thumb/404.png") + "'}, "
                    "{'id' => 32, 'thumb' => '" + server.url("/thumb/text.png") + "'}, {'id' => '../1', 'thumb' => 'x'}]"));
    const size_t logged = log_text().size();
    EXPECT_EQ(load_thumbs("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 'x']"),
              "[nil, :zolta_project_thumbnail_7, nil, nil, nil, nil, nil, :zolta_project_thumbnail_31, "
              ":zolta_project_thumbnail_32, nil, nil, nil, nil]");
    const std::string log = log_text().substr(logged);
    struct Line {
        const char* text;
    } lines[] = {
        {"Warn : load_project_thumb_cache: indexes[0] skipped: the entry is not a Hash."},
        {"Warn : load_project_thumb_cache: project 7 has no \"thumb\"; nothing is downloaded."},
        {"Warn : load_project_thumb_cache: indexes[2] skipped: its \"id\" is not an integer from 1 to 2147483647."},
        {"Warn : load_project_thumb_cache: indexes[6] skipped: its \"id\" is not an integer from 1 to 2147483647."},
        {"Warn : load_project_thumb_cache: indexes[10] skipped: no project entry at that index."},
        {"Warn : load_project_thumb_cache: indexes[12] skipped: no project entry at that index."},
        {"Error : download failed. from_web = 1, source = "},
    };
    for (const Line& line : lines) EXPECT_NE(log.find(line.text), std::string::npos) << line.text << "\n" << log;
    // Only the two entries with an address were asked for; nothing was
    // written outside the thumbnail cache.
    size_t thumbs = 0;
    for (const std::string& request : request_lines()) thumbs += request.find("/thumb/") != std::string::npos;
    EXPECT_EQ(thumbs, 2u);
    EXPECT_FALSE(file_exists("cache/thumbnail/thumb_0/thumb_31/thumb_31.png"));
    EXPECT_EQ(read_file("cache/thumbnail/thumb_0/thumb_32/thumb_32.png"), "this is no image");
    EXPECT_EQ(uploaded("zolta_project_thumbnail_32"), "(none)");
    EXPECT_EQ(query("$game.load_project_thumb_cache({}, [])").rfind("raised TypeError", 0), 0u);
    EXPECT_EQ(query("$game.load_project_thumb_cache([], 0)").rfind("raised TypeError", 0), 0u);
}

// The natural start menu: a list's block fetches the list's thumbnails. The
// block runs in a script frame with no HTTP lock held, so the downloads it
// waits for can be sent and delivered meanwhile.
TEST_F(Project_test, a_list_block_that_loads_thumbnails_ends) {
    serve_list();
    ASSERT_TRUE(run("$list = nil"));
    answer("/api/projects.json",
           http_ok("[{\"id\":12,\"thumb\":\"" + server.url("/thumb/12.png") + "\"},{\"id\":10,\"thumb\":\"" +
                   server.url("/thumb/10.png") + "\"}]"));
    ASSERT_TRUE(run("$names = nil; $game.request_project_list_json(:new) { |r|\n"
                    "  list = $game.set_project_list_json(r.body)\n"
                    "  $names = $game.load_project_thumb_cache(list, [1, 0]) }"));
    ASSERT_TRUE(wait_true("$names != nil"));
    EXPECT_EQ(query("$names"), "[:zolta_project_thumbnail_10, :zolta_project_thumbnail_12]");
    EXPECT_EQ(uploaded("zolta_project_thumbnail_10"), "10,0,0,255 0,0,255,255");
}

}  // namespace
}  // namespace zlt::test
