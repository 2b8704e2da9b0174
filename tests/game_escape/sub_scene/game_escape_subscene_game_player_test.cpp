/*
 * Runs the project player frame by frame against a service process on the loopback address and
 * files in the working directory, then looks at what it built: project states, code and material
 * tables, cache files, requests and log lines. A test first puts files in place, then makes or
 * reuses a root scene, names the next project and runs frames until loading ends. Scripts and the
 * player exchange values through globals such as next_project, arg and local_mode. A failed
 * download ends in the start menu with the error in arg; a start menu that fails stays on its own
 * error. Setting the rotation to 2 beforehand leaves out the restart that a fresh window needs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "game_basic/scene/game_basic_command_loader.h"
#include "game_escape/sub_scene/player_fixture.h"
#include "system/limits.h"

using namespace zlt::test;

namespace {

// Where the description of project 7 is cached. Several error texts end with this path, so it
// serves both to find the file and to build the expected messages.
const char* const description_7 = "cache/projects/project_7/datas/7.json";

// Project 7 of the service: a landscape screen, start.rb and a library code,
// one material.
void serve_project_7(const std::string& description = "") {
    // An empty argument stands for the default description, not for an empty answer. The image
    // address starts with {base}, and the request for it reaches this same service.
    write_file("service/api/projects/7.json",
               description.empty() ? R"({"screen": {"width": "640", "height": 480}, "category_id": 1,
                   "codes": [{"id": 9999}, {"id": 10000}],
                   "materials": [{"id": 42, "name": "hero", "filetype": "png", "image_url": "{base}/m/hero.png"}]})"
                                   : description);
    // Stored as a plain script but asked for as codes/9999.json: the service answers with an
    // object that holds the file's name and text, which a later test reads back from the cache.
    write_file("service/api/projects/7/codes/9999/start.rb", "$seven = 7\n");
    write_file("service/api/projects/7/codes/10000/b.rb", "$b = 1\n");
    // The bytes need not be an image: the project reaches its running state with them, and the
    // tests compare just the file's content and path.
    write_file("service/m/hero.png", "not really an image");
}

}  // namespace

class Player_test : public Player_fixture {};

// Uses no next_project and no preset rotation, so it follows the whole way of a first start,
// including the change of orientation.
TEST_F(Player_test, the_start_menu_plays_after_one_rotation_restart) {
    ASSERT_TRUE(run_until_loaded());
    // The window starts with no orientation: one restart, then the fit.
    EXPECT_EQ(root->changes, 2);
    // One fit although the scene was entered twice: the first round gives way to the restart
    // before it fits the screen.
    EXPECT_EQ(root->fits, std::vector<std::string>{"800x450"});
    EXPECT_EQ(root->get_rotation().value, 2);
    EXPECT_EQ(root->get_virtual_screen_width(), 800u);
    EXPECT_EQ(root->get_virtual_screen_height(), 450u);
    // A project of the player's own has is_system 1, from_web 0 and id 0, and its directories lie
    // below system/ instead of cache/.
    Player::Project_data* menu = project("start_menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->state, Player::Project_state::running);
    EXPECT_EQ(menu->is_system, 1);
    EXPECT_EQ(menu->from_web, 0);
    EXPECT_EQ(menu->id, 0);
    EXPECT_EQ(menu->local_datas_path, "system/projects/start_menu/datas");
    EXPECT_EQ(menu->local_codes_path, "system/projects/start_menu/codes");
    EXPECT_EQ(menu->local_images_path, "system/projects/start_menu/materials/images");
    EXPECT_EQ(menu->local_sounds_path, "system/projects/start_menu/materials/sounds");
    EXPECT_EQ(player()->start_menu_pending, 0);
    EXPECT_EQ(read_file("system/projects/start_menu/codes/start.rb"), "$menu = 1\n");
    const std::vector<std::string> codes = host_codes();
    // The host names a project's code by id, project and file, with id 0 for the player's own
    // projects. The table's key further down is the same without the id, so the two spellings must
    // not be mixed up.
    EXPECT_NE(std::find(codes.begin(), codes.end(), "0 start_menu :start.rb"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "zolta_basic"), codes.end());
    EXPECT_EQ(tables()->codes.count("start_menu :start.rb"), 1u);
    // Nothing was handed over and nothing failed, so the start menu finds no argument.
    EXPECT_TRUE(global("arg").isNull());
    EXPECT_EQ(global("thumbnail_base").asString(), "cache/thumbnail");
    EXPECT_EQ(global("base_url").asString(), service->base());
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "Debug : window rotation landscape\n"), 1u);
    EXPECT_NE(log.find("Debug : Game_escape_root_scene init() end\n"), std::string::npos);
    EXPECT_EQ(count_of(log, "Error : project"), 0u) << log;
    EXPECT_EQ(count_of(log, "Error : download"), 0u) << log;
}

// An integer asks for a downloaded project and a string for one of the player's own. Whatever is
// neither ends at the start menu: a number past 32 bits such as 2^40, the real number 12.0, 0, an
// empty name, a name with a path in it, an object or null.
TEST_F(Player_test, next_project_kinds_and_the_directories_they_give) {
    struct Row {
        Json::Value next;
        std::string name;
        int system;
        std::string datas;
        std::string images;
    };
    // An object that carries an id is still not an accepted form, even though the id inside would
    // be valid.
    Json::Value object(Json::objectValue);
    object["id"] = 12;
    // An empty `datas` or `images` means that the directory is not checked in that row.
    const std::vector<Row> rows = {
        {Json::Value(12), "project_12", 0, "cache/projects/project_12/datas", "cache/materials/images"},
        {Json::Value(Json::Int64(1) << 40), "start_menu", 1, "system/projects/start_menu/datas", ""},
        {Json::Value(12.0), "start_menu", 1, "", ""},
        {Json::Value(0), "start_menu", 1, "", ""},
        {Json::Value("x"), "x", 1, "system/projects/x/datas", "system/projects/x/materials/images"},
        {Json::Value("../x"), "start_menu", 1, "", ""},
        {Json::Value(""), "start_menu", 1, "", ""},
        {object, "start_menu", 1, "", ""},
        {Json::Value(), "start_menu", 1, "", ""},
    };
    // Just project 12 and the system project x need files of their own here; the remaining rows
    // end at the start menu that the fixture provides.
    serve("api/projects/12.json", R"({"codes": [{"id": 1}]})");
    serve_code(12, 1, "start.rb", "x = 1\n");
    write_system_project("x", R"({"codes": ["start.rb"]})", {{"start.rb", "x = 1\n"}});
    for (const Row& row : rows) {
        // A new root for each row, so that no project of the row before is left in the player. The
        // preset rotation matches the landscape default, which keeps the player made in the first
        // frame from being replaced.
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        Json::Value arg(Json::objectValue);
        arg["k"] = "v";
        play_next(row.next, arg);
        // One frame is enough for the player to take next_project, clear it and make its single
        // project. The argument stays for the project's script to read.
        frame();
        Player::Project_data* made = project(row.name);
        ASSERT_NE(made, nullptr) << row.next.toStyledString();
        EXPECT_EQ(player()->projects.size(), 1u);
        EXPECT_EQ(made->is_system, row.system) << row.name;
        EXPECT_EQ(made->from_web, 1 - row.system);
        EXPECT_EQ(made->is_main, 1);
        EXPECT_TRUE(global("next_project").isNull());
        EXPECT_EQ(global("arg")["k"].asString(), "v");
        // The directories come with the description's fetch.
        ASSERT_TRUE(run_until_loaded()) << row.name;
        // Looked up again, because the pointer from before the loading passes need not point at
        // the current entry any more.
        made = project(row.name);
        ASSERT_NE(made, nullptr) << row.name;
        EXPECT_EQ(made->state, Player::Project_state::running);
        if (!row.datas.empty()) {
            EXPECT_EQ(made->local_datas_path, row.datas);
        }
        if (!row.images.empty()) {
            EXPECT_EQ(made->local_images_path, row.images);
        }
    }
    EXPECT_EQ(count_of(log_text(), "Error : project"), 0u);
}

TEST_F(Player_test, a_downloaded_project_loads_its_codes_and_materials_into_the_cache_once) {
    // The three extra materials have types that cannot become a file extension: one with a path in
    // it, one with a NUL inside, one empty. Each must be skipped with a warning while the good one
    // beside them loads.
    serve_project_7(R"({"screen": {"width": "640", "height": 480}, "codes": [{"id": 9999}, {"id": 10000}],
        "materials": [{"id": 42, "name": "hero", "filetype": "png", "image_url": "{base}/m/hero.png"},
                      {"id": 43, "name": "up", "filetype": "../x", "image_url": "{base}/m/up"},
                      {"id": 44, "name": "nul", "filetype": "p\u0000g", "image_url": "{base}/m/nul"},
                      {"id": 45, "name": "none", "filetype": "", "image_url": "{base}/m/none"}]})");
    root->get_rotation().value = 2;
    play_next(7);
    ASSERT_TRUE(run_until_loaded());
    Player::Project_data* seven = project("project_7");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->state, Player::Project_state::running);
    EXPECT_EQ(root->fits, std::vector<std::string>{"640x480"});
    EXPECT_TRUE(file_exists(description_7));
    // The middle directory is the id rounded down to a multiple of 10000: 9999 goes below code_0
    // and 10000 below code_10000. Materials follow the same pattern, so 42 lies in material_0.
    // These two ids sit on either side of the step.
    EXPECT_TRUE(file_exists("cache/projects/project_7/codes/code_0/code_9999/code_9999.json"));
    EXPECT_TRUE(file_exists("cache/projects/project_7/codes/code_10000/code_10000/code_10000.json"));
    EXPECT_EQ(read_file("cache/materials/images/material_0/material_42/material_42.png"), "not really an image");
    const std::vector<std::string> codes = host_codes();
    // For a downloaded project the name begins with the code's id, then the project's number, here
    // 7 and not project_7.
    EXPECT_NE(std::find(codes.begin(), codes.end(), "9999 7 :start.rb"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "10000 7 :b.rb"), codes.end());
    ASSERT_EQ(tables()->materials.count("7:hero"), 1u);
    EXPECT_EQ(tables()->materials["7:hero"].filetype, "png");
    EXPECT_EQ(tables()->materials["7:hero"].path, "cache/materials/images/material_0/material_42/material_42.png");
    // Types that are no plain extension fetch and register nothing.
    EXPECT_EQ(tables()->materials.size(), 1u);
    EXPECT_EQ(service->count("/m/"), 1u);
    EXPECT_EQ(count_of(log_text(), "Warn : material filetype skipped. "), 3u);
    // The description and both codes are asked for once: with the rotation preset and a landscape
    // screen no restart makes the player fetch again.
    EXPECT_EQ(service->count("/api/projects/7.json"), 1u);
    EXPECT_EQ(service->count("/api/projects/7/codes/9999.json"), 1u);
    EXPECT_EQ(service->count("/api/projects/7/codes/10000.json"), 1u);
    EXPECT_EQ(error_arg(), "");
}

TEST_F(Player_test, a_logged_in_user_s_description_and_code_requests_carry_the_login) {
    // The login file has to be there before the project is played, as its token and user id go
    // into the requests.
    write_file("system/login/login.json",
               R"({"login_name": "u", "user_id": 12, "token": "tok9", "token_expired": "2030-01-01"})");
    serve_project_7();
    root->get_rotation().value = 2;
    play_next(7);
    ASSERT_TRUE(run_until_loaded());
    size_t carried = 0;
    for (const std::string& request : service->requests()) {
        // Looks at the description and code requests; the image under /m/ is left out of this
        // check.
        if (request.find(" /api/projects/7") == std::string::npos) continue;
        // The underscore of user_id arrives percent-encoded, as %5F.
        EXPECT_NE(request.find("?token=tok9&user%5Fid=12"), std::string::npos) << request;
        ++carried;
    }
    // One description and two codes. The count also keeps the test from passing when the loop
    // above finds no request at all.
    EXPECT_EQ(carried, 3u);
}

// Each row breaks one step of loading project 7: the answer itself, its JSON, the type of a key, a
// code file, the missing start.rb or the write to the cache. Whatever breaks, the start menu must
// be running afterwards with the error, the project's id and, where it could be read, its title.
TEST_F(Player_test, a_project_that_cannot_load_returns_to_the_start_menu_with_its_error) {
    struct Row {
        const char* what;
        std::string description;
        std::string error;
        // A plain file where a directory of the cache belongs: the service
        // answers, the file `not_stored` cannot be stored.
        std::string in_the_way = {};
        std::string not_stored = {};
    };
    const std::string ok_codes = R"("codes": [{"id": 9999}])";
    // Expected in the row where the code's directory is blocked, both in the error text and as the
    // local path in the download's log line.
    const std::string code_9999 = "cache/projects/project_7/codes/code_0/code_9999/code_9999.json";
    // A refused description is named by the first broken key and its cache path. Where the file
    // arrived but could not be written, the text says so and does not blame the service.
    const std::vector<Row> rows = {
        {"404", "", "project download failed. \nThe service answered with HTTP status 404."},
        {"not json", "{\"screen\": ", std::string("project json broken. json ") + description_7},
        {"no object", "[1, 2]", std::string("project json broken. json ") + description_7},
        {"codes not array", R"({"codes": {"id": 1}})", std::string("project json broken. codes ") + description_7},
        {"screen a string", "{\"screen\": \"big\", " + ok_codes + "}",
         std::string("project json broken. screen ") + description_7},
        {"code id a string", R"({"codes": [{"id": "9999"}]})", std::string("project json broken. codes[0] ") + description_7},
        {"code id 2^31", R"({"codes": [{"id": 2147483648}]})", std::string("project json broken. codes[0] ") + description_7},
        {"material name a number", R"({"materials": [{"id": 1, "name": 5, "filetype": "png", "image_url": ""}]})",
         std::string("project json broken. materials[0] ") + description_7},
        {"code 404", R"({"title": "Seven", "codes": [{"id": 404}]})",
         "project code download failed. project_7\nThe service answered with HTTP status 404."},
        {"code not json", R"({"codes": [{"id": 1}]})",
         "project code broken. cache/projects/project_7/codes/code_0/code_1/code_1.json"},
        {"no start.rb", R"({"title": "Seven", "codes": [{"id": 10000}]})", "project has no start.rb. project_7"},
        // A library's start.rb is no game's.
        {"a library", R"({"title": "Seven", "category_id": 3, "codes": [{"id": 9999}, {"id": 10000}]})",
         "project is a library: it has no game to start. project_7"},
        {"description not stored", "",
         std::string("project cannot be stored. \nThe file arrived, but ") + description_7 +
             " cannot be written: Not a directory.",
         "cache", description_7},
        {"code not stored", "{" + ok_codes + "}",
         "project code cannot be stored. project_7\nThe file arrived, but " + code_9999 +
             " cannot be written: Not a directory.",
         "cache/projects/project_7/codes", code_9999},
    };
    for (const Row& row : rows) {
        // Served files, cache and request log are all cleared. A leftover cache would hide
        // failures to store, and a leftover request log would break the count of one description
        // request per row.
        std::filesystem::remove_all("service/api");
        std::filesystem::remove_all("cache");
        std::filesystem::remove("service_requests.log");
        // The "404" row serves no description at all. An empty text cannot stand for that, because
        // it means the default description, which the "description not stored" row relies on.
        if (std::string(row.what) != "404") serve_project_7(row.description);
        // JSON that stops in the middle, written in every row but listed as a code just by the row
        // "code not json".
        write_file("service/api/projects/7/codes/1.json", "{\"name\": \"start.rb\", \"code\": ");
        // Comes after the cache was removed, so a plain file can take the name of a directory:
        // either the cache itself or the project's codes directory. Creating anything below it
        // then fails with "Not a directory".
        if (!row.in_the_way.empty()) write_file(row.in_the_way, "in the way");
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        play_next(7);
        ASSERT_TRUE(run_until_loaded()) << row.what;
        EXPECT_EQ(error_arg(), row.error) << row.what;
        // The download's own line says why too.
        if (!row.in_the_way.empty()) {
            EXPECT_NE(log_text().find(", local_path = " + row.not_stored + ", reason = Not a directory\n"),
                      std::string::npos)
                << row.what;
        }
        // The project by its id, and by its title once its description was read.
        EXPECT_EQ(global("arg")["project"], Json::Value(7)) << row.what;
        // A title can be given just when the description was read before the failure. Otherwise
        // arg has none, and the lookup gives null.
        const bool titled = row.description.find("\"title\"") != std::string::npos;
        EXPECT_EQ(global("arg")["title"], titled ? Json::Value("Seven") : Json::Value()) << row.what;
        Player::Project_data* menu = project("start_menu");
        ASSERT_NE(menu, nullptr) << row.what;
        EXPECT_EQ(menu->state, Player::Project_state::running);
        // The failed project is gone from the player, not kept beside the start menu.
        EXPECT_EQ(project("project_7"), nullptr);
        EXPECT_EQ(service->count("/api/projects/7.json"), 1u) << row.what;
        // The start menu stays: no further change over more loading phases.
        const int changes = root->changes;
        // Twenty more frames give a loop of failing and restarting the chance to show itself in
        // the change count.
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_EQ(root->changes, changes) << row.what;
    }
    // The lines the failures always logged stay.
    EXPECT_EQ(count_of(log_text(), "Error : project download failed. \n"), 2u);
    // Two of each kind: the row with status 404 and the row whose file cannot be stored. Both
    // write the download line to the log, although the user reads a different text in the second
    // case.
    EXPECT_EQ(count_of(log_text(), "Error : project code download failed. project_7\n"), 2u);
}

// Covers the three kinds of download one at a time. A cut answer must not touch the cached file,
// and a cut description or code still fails the project although a cached copy exists.
TEST_F(Player_test, an_answer_cut_short_keeps_the_cached_copy_and_counts_as_a_failed_download) {
    // The service cuts one file's answer after half its body, with no
    // length to tell: the copy a good play left stays as it was.
    const std::string code_9999 = "cache/projects/project_7/codes/code_0/code_9999/code_9999.json";
    const std::string hero = "cache/materials/images/material_0/material_42/material_42.png";
    // Shaped like a PNG, with the signature in front, 40 filler bytes and an IEND chunk at the
    // end. The explicit lengths 8 and 12 matter for the last part, which begins with NUL bytes
    // where a plain literal would end.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'd') +
                            std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    struct Row {
        const char* what;
        std::string cut;
        std::string cached;
        // The project's error; none: it plays.
        std::string error;
    };
    const std::vector<Row> rows = {
        {"description", "/api/projects/7.json", description_7,
         "project download failed. \nThe service's answer was cut short."},
        {"code", "/api/projects/7/codes/9999.json", code_9999,
         "project code download failed. project_7\nThe service's answer was cut short."},
        // A material that fails does not stop the project.
        {"material", "/m/hero.png", hero, ""},
    };
    serve_project_7();
    // Has to follow serve_project_7, which puts its own placeholder text at the same path.
    serve("m/hero.png", png);
    for (const Row& row : rows) {
        // Just the file under test has a cached copy, with a text the service does not send, so a
        // replaced copy is noticed.
        std::filesystem::remove_all("cache");
        const std::string good = std::string("the good copy of the ") + row.what;
        write_file(row.cached, good);
        // The fault is an option given when the service starts, so it is stopped and started again
        // for each row.
        service->stop();
        service->options = {"--fault", row.cut, "cut"};
        ASSERT_TRUE(service->start());
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        play_next(7);
        ASSERT_TRUE(run_until_loaded()) << row.what;
        EXPECT_EQ(error_arg(), row.error) << row.what;
        EXPECT_EQ(read_file(row.cached), good) << row.what;
        // The transfer itself is logged as a success with status 200. The cut is therefore the one
        // sign of the failure, and a check of the status alone would let the half file through.
        EXPECT_NE(log_text().find(", local_path = " + row.cached + ", \nsuccess = 1, \nstatus = 200, "),
                  std::string::npos)
            << row.what;
        // The project plays on without the new image, and the material is registered with the path
        // where the older copy still lies.
        if (row.error.empty()) {
            ASSERT_NE(project("project_7"), nullptr);
            EXPECT_EQ(project("project_7")->state, Player::Project_state::running);
            EXPECT_EQ(tables()->materials["7:hero"].path, hero);
        }
    }
    // One cut per row, three in total. The same count is checked again at the end, where it must
    // not have grown.
    EXPECT_EQ(count_of(log_text(), ", reason = cut\n"), rows.size());

    // Whole, though ended only by the close, each answer replaces its copy.
    service->stop();
    service->options.clear();
    // The options add up, three arguments for each row, so that all the files are served without a
    // length in a single run.
    for (const Row& row : rows) service->options.insert(service->options.end(), {"--fault", row.cut, "unframed"});
    ASSERT_TRUE(service->start());
    for (const Row& row : rows) write_file(row.cached, "an old copy");
    root = std::make_unique<Player_root_scene>();
    root->get_rotation().value = 2;
    play_next(7);
    ASSERT_TRUE(run_until_loaded());
    EXPECT_EQ(error_arg(), "");
    // All three old copies are replaced: the image byte for byte, the code as the object the
    // service builds, and the description recognised by its list of codes.
    EXPECT_EQ(read_file(hero), png);
    EXPECT_EQ(read_file(code_9999), R"({"name": "start.rb", "code": "$seven = 7\n"})");
    EXPECT_NE(read_file(description_7).find("\"codes\": [{\"id\": 9999}, {\"id\": 10000}]"), std::string::npos);
    EXPECT_EQ(count_of(log_text(), ", reason = cut\n"), rows.size());
}

TEST_F(Player_test, a_description_from_a_service_that_cannot_be_reached_says_so) {
    // A loopback port that nothing listens on: the service is gone.
    write_conf("{\"base_url\": \"http://127.0.0.1:1\"}");
    root = std::make_unique<Player_root_scene>();
    root->get_rotation().value = 2;
    play_next(7);
    ASSERT_TRUE(run_until_loaded());
    EXPECT_EQ(error_arg(), "project download failed. \nNo answer from the service: it cannot be reached.");
    // The id is handed to the start menu even though no description ever arrived to give a title.
    EXPECT_EQ(global("arg")["project"], Json::Value(7));
}

// No service to ask: the settings are the cause the user sees, not the service.
TEST_F(Player_test, a_description_without_a_service_in_the_settings_names_the_settings_file) {
    // The second half of the error is the settings' own reason. It differs from the text for a
    // service that does not answer, which would send the user looking in the wrong place.
    const std::pair<std::string, std::string> rows[] = {
        {"", "conf/conf.json is empty."},
        {"{\"base_url\": 5}", "conf/conf.json names no service: its base_url must be an http:// or https:// address."},
    };
    for (const auto& row : rows) {
        write_conf(row.first);
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        play_next(7);
        ASSERT_TRUE(run_until_loaded());
        EXPECT_EQ(error_arg(), "project download failed. \n" + row.second);
        // Scripts see no address at all in this case: the global is null and not an empty string.
        EXPECT_EQ(global("base_url"), Json::Value());
    }
}

TEST_F(Player_test, screen_sizes_fit_the_window_and_a_changed_orientation_restarts_with_the_same_argument) {
    struct Row {
        std::string screen;
        std::string fit;
        int rotation;
    };
    // Landscape, value 2, needs a width greater than the height, so the square 480 x 480 already
    // counts as value 1. Sizes that fall back to 800 x 450 are judged by that size and stay at 2.
    const std::vector<Row> rows = {
        {R"({"width": "640", "height": 480})", "640x480", 2},
        {R"({"width": 480, "height": 480})", "480x480", 1},
        {"{}", "800x450", 2},
        {R"({"width": "abc", "height": 480})", "800x450", 2},
        {R"({"width": -1, "height": 480})", "800x450", 2},
        {R"({"width": 5000, "height": 480})", "800x450", 2},
        {R"({"width": 2147483648, "height": 480})", "800x450", 2},
        {R"({"width": 300, "height": 600})", "300x600", 1},
    };
    for (const Row& row : rows) {
        // Each row serves a different description under the same project number, so the cached one
        // of the row before is removed.
        std::filesystem::remove_all("cache");
        serve_project_7("{\"screen\": " + row.screen + ", \"codes\": [{\"id\": 9999}]}");
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        Json::Value arg(Json::objectValue);
        arg["level"] = 3;
        // The argument is set once, before the first round. The rows that restart show that it is
        // still there in the second.
        play_next(7, arg);
        ASSERT_TRUE(run_until_loaded()) << row.screen;
        EXPECT_EQ(root->fits, std::vector<std::string>{row.fit}) << row.screen;
        EXPECT_EQ(root->get_rotation().value, row.rotation);
        // The window is preset to landscape: one change for the start, and one more if the project
        // turns it.
        EXPECT_EQ(root->changes, row.rotation == 2 ? 1 : 2) << row.screen;
        ASSERT_NE(project("project_7"), nullptr);
        EXPECT_EQ(global("arg")["level"].asInt(), 3) << row.screen;
    }
    // Four rows warn: "abc", -1, 5000 and 2147483648. The empty screen takes the same default
    // without a warning, because nothing wrong was given.
    EXPECT_EQ(count_of(log_text(), "Warn : project screen size out of 1..4096, 800 x 450 taken. "), 4u);
}

TEST_F(Player_test, a_missing_system_file_costs_only_its_line) {
    // Neither file of the list exists. The start menu needs neither of them, so it must run in the
    // first round and with no error handed over.
    write_data_list(R"({"materials": [{"name": "gone", "image_url": "gone.png", "filetype": "png"}],
                        "codes": [{"id": 1, "name": "gone.rb"}]})");
    root->get_rotation().value = 2;
    ASSERT_TRUE(run_until_loaded());
    EXPECT_EQ(project("start_menu")->state, Player::Project_state::running);
    EXPECT_EQ(root->changes, 1);
    EXPECT_EQ(error_arg(), "");
    const std::string log = log_text();
    // One line for the material and one for the code, both from the player's own files, hence
    // from_web = 0.
    EXPECT_EQ(count_of(log, "Error : download failed. from_web = 0, source = system/"), 2u);
    EXPECT_EQ(count_of(log, "Error : project"), 0u);
}

// The files are copied from resources/system to system and keep their subdirectory, while the
// tables use the name given in the list: ui/a.png is registered as system:a.
TEST_F(Player_test, system_resources_are_copied_and_registered_under_system_names) {
    write_file("resources/system/materials/images/ui/a.png", "A");
    write_file("resources/system/materials/images/b.png", "B");
    write_file("resources/system/codes/c.rb", "$c = 3\n");
    // The list may hold comments. The 7 is no material and costs a warning with its index 2,
    // without stopping the entries around it or the codes.
    write_data_list(R"({// two materials and a code
        "materials": [{"name": "a", "image_url": "ui/a.png", "filetype": "png"},
                      {"name": "b", "image_url": "b.png", "filetype": "png"}, 7],
        "codes": [{"id": 1, "name": "c.rb"}]})");
    root->get_rotation().value = 2;
    ASSERT_TRUE(run_until_loaded());
    EXPECT_EQ(player()->system_state, Player::System_state::done);
    EXPECT_EQ(read_file("system/materials/images/ui/a.png"), "A");
    EXPECT_EQ(read_file("system/codes/c.rb"), "$c = 3\n");
    ASSERT_EQ(tables()->materials.count("system:a"), 1u);
    EXPECT_EQ(tables()->materials["system:a"].path, "system/materials/images/ui/a.png");
    EXPECT_EQ(tables()->materials.count("system:b"), 1u);
    EXPECT_EQ(tables()->codes.count("system:c.rb"), 1u);
    const std::vector<std::string> codes = host_codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "system:c.rb"), codes.end());
    EXPECT_EQ(count_of(log_text(), "Warn : data_list.txt materials[2] skipped"), 1u);

    // An empty object is a valid list with nothing in it, while the second text cannot be parsed.
    // Both let the system step finish, and the start menu runs either way.
    for (const char* list : {"{}", "not json"}) {
        write_data_list(list);
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        ASSERT_TRUE(run_until_loaded()) << list;
        EXPECT_EQ(player()->system_state, Player::System_state::done);
        EXPECT_EQ(project("start_menu")->state, Player::Project_state::running);
    }
    // The one line comes from "not json"; the empty object logs nothing.
    EXPECT_EQ(count_of(log_text(), "Error : data_list.txt broken. "), 1u);
}

TEST_F(Player_test, system_project_codes_and_materials_take_their_file_names) {
    // The player's own projects list plain file names, from which key, path and type are derived.
    // The name bg.title.png has two dots to show that the key keeps all of it and the type is what
    // follows the last one.
    write_system_project("start_menu",
                         R"({"screen": {"width": 800, "height": 450}, "codes": ["start.rb", "menu.rb"],
                             "materials": ["bg.title.png", "readme"]})",
                         {{"start.rb", "$a = 1\n"}, {"menu.rb", "$b = 2\n"}});
    write_file("resources/system/projects/start_menu/materials/bg.title.png", "png bytes");
    write_file("resources/system/projects/start_menu/materials/readme", "text");
    ASSERT_TRUE(run_until_loaded());
    const std::vector<std::string> codes = host_codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "0 start_menu :start.rb"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "0 start_menu :menu.rb"), codes.end());
    ASSERT_EQ(tables()->materials.count("start_menu:bg.title.png"), 1u);
    EXPECT_EQ(tables()->materials["start_menu:bg.title.png"].filetype, "png");
    EXPECT_EQ(tables()->materials["start_menu:bg.title.png"].path, "system/projects/start_menu/materials/bg.title.png");
    ASSERT_EQ(tables()->materials.count("start_menu:readme"), 1u);
    // A file without an extension is still registered here, with an empty type, unlike a
    // downloaded material whose type is empty.
    EXPECT_EQ(tables()->materials["start_menu:readme"].filetype, "");
}

TEST_F(Player_test, a_failed_material_spares_the_project_and_a_library_added_later) {
    // The description has one material and its address leads to nothing, so the project must reach
    // its running state without it.
    serve_project_7(R"({"codes": [{"id": 9999}],
        "materials": [{"id": 42, "name": "hero", "filetype": "png", "image_url": "{base}/m/missing.png"}]})");
    serve("api/projects/8.json", R"({"category_id": 3, "codes": [{"id": 800}]})");
    serve_code(8, 800, "lib.rb", "$lib = 8\n");
    root->get_rotation().value = 2;
    play_next(7);
    ASSERT_TRUE(run_until_loaded());
    EXPECT_EQ(project("project_7")->state, Player::Project_state::running);
    EXPECT_EQ(error_arg(), "");
    // As a script's add_library and load do it.
    EXPECT_TRUE(player()->add_project("", 8, 1, 0));
    // A project that is already there is not added twice, and 0 is no id to download. Both return
    // false and leave the pending library as it is.
    EXPECT_FALSE(player()->add_project("", 8, 1, 0));
    EXPECT_FALSE(player()->add_project("", 0, 1, 0));
    EXPECT_TRUE(player()->is_project_loading());
    // Adding the project just marks it as pending. The queued loader command starts the loading
    // that the next frames carry out.
    root->add_to_command_queue(std::make_shared<zlt::game_basic::Game_basic_command_loader>());
    ASSERT_TRUE(run_until_loaded());
    ASSERT_NE(project("project_8"), nullptr);
    EXPECT_EQ(project("project_8")->state, Player::Project_state::running);
    EXPECT_EQ(project("project_8")->is_main, 0);
    const std::vector<std::string> codes = host_codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "800 8 :lib.rb"), codes.end());
    // The library is not the main project, so it runs beside the game without fitting the screen a
    // second time.
    EXPECT_EQ(root->fits.size(), 1u);
    EXPECT_EQ(error_arg(), "");
}

TEST_F(Player_test, a_host_off_the_allow_list_is_refused_though_it_answers) {
    // A second service on another loopback address: it would answer both.
    Service_process other(work_dir() + "/other", "127.0.0.2");
    // The file really exists on the second service, so a failed request can be put down to the
    // refusal and not to a missing file.
    write_file("other/m/far.png", "far bytes");
    ASSERT_TRUE(other.start());
    const std::string far = other.base() + "/m/far.png";

    // The start menu's plain request.
    write_system_project("start_menu", R"({"screen": {"width": 800, "height": 450}, "codes": ["start.rb"]})",
                         {{"start.rb", "class ZoltaCommonGame; def zlt_http; @http; end; end\n"
                                       "$got = nil\n"
                                       "game.zlt_http.request('" + far + "', :get, {}) { |r| $got = [r.success, r.status, r.body] }\n"
                                       "game.on_init do\n"
                                       "  ZoltaCommon.wait_time(10) while $got.nil?\n"
                                       "  game.load_wait { |l| l.save_data('result', $got) }\n"
                                       "end\n"}});
    root->get_rotation().value = 2;
    const char* result = "save_datas/projects/start_menu/private/result";
    // The script writes the result file once its request has been answered, so the file's
    // appearance marks the end of the first half.
    ASSERT_TRUE(frames_until([&] { return file_exists(result); })) << log_text();
    // Success false, status 0 and the reason as body. Saved strings carry the prefix "t:".
    EXPECT_EQ(read_file(result), "[false,0,\"t:not allowed domain.\"]\n");

    // A downloaded project's material.
    serve_project_7(R"({"codes": [{"id": 9999}],
        "materials": [{"id": 42, "name": "hero", "filetype": "png", "image_url": "{base}/m/hero.png"},
                      {"id": 43, "name": "far", "filetype": "png", "image_url": ")" + far + R"("}]})");
    // The same root plays on: the next project is set first, then the game_play scene is entered
    // again, which reads it.
    play_next(7);
    root->change_subscene_from_name("game_play");
    ASSERT_TRUE(run_until_loaded());
    ASSERT_NE(project("project_7"), nullptr);
    // A refused image counts like any other failed material, so the project runs and the image
    // from the allowed host is registered.
    EXPECT_EQ(project("project_7")->state, Player::Project_state::running);
    EXPECT_EQ(error_arg(), "");
    EXPECT_EQ(tables()->materials.count("7:hero"), 1u);
    EXPECT_FALSE(file_exists("cache/materials/images/material_0/material_43/material_43.png"));
    EXPECT_NE(log_text().find("Error : download failed. from_web = 1, source = " + far +
                              ", local_path = cache/materials/images/material_0/material_43/material_43.png, "
                              "\nsuccess = 0, \nstatus = 0, "),
              std::string::npos)
        << log_text();
    // The second service's empty request list proves that the refusal happens before anything is
    // sent, for the script's request and for the material.
    EXPECT_EQ(other.requests(), std::vector<std::string>{});
}

// Goes through three rounds on one root: local mode with an empty cache, online play that fills
// it, and local mode again with the service stopped. Each round relies on what the one before left
// behind.
TEST_F(Player_test, local_mode_without_a_cache_goes_back_then_online_plays_and_caches) {
    serve_project_7();
    root->get_rotation().value = 2;
    set_global("local_mode", true);
    play_next(7);
    ASSERT_TRUE(run_until_loaded());
    // In local mode a missing description is its own error with the path it looked for, and the
    // start menu takes over without asking the service.
    EXPECT_EQ(error_arg(), std::string("project json not found. ") + description_7);
    EXPECT_EQ(service->count("/api/projects/7"), 0u);
    EXPECT_FALSE(player()->is_project_cached(7));

    set_global("local_mode", false);
    // next_project has to be set again, since the earlier round used it up.
    play_next(7);
    root->change_subscene_from_name("game_play");
    ASSERT_TRUE(run_until_loaded());
    ASSERT_NE(project("project_7"), nullptr);
    EXPECT_EQ(project("project_7")->state, Player::Project_state::running);
    EXPECT_EQ(service->count("/api/projects/7.json"), 1u);
    // What local mode may list: the project whose description is cached.
    EXPECT_TRUE(player()->is_project_cached(7));
    // Project 8 was never played, and 0 is no downloaded project, so neither counts as cached.
    EXPECT_FALSE(player()->is_project_cached(8));
    EXPECT_FALSE(player()->is_project_cached(0));

    // Offline again: the cache serves, nothing is asked.
    service->stop();
    set_global("local_mode", true);
    play_next(7);
    root->change_subscene_from_name("game_play");
    ASSERT_TRUE(run_until_loaded());
    ASSERT_NE(project("project_7"), nullptr);
    EXPECT_EQ(project("project_7")->state, Player::Project_state::running);
    // Null shows both that nothing failed and that the error of the first round is not handed on.
    EXPECT_EQ(global("arg"), Json::Value());
}

// A failing start menu has no other project to fall back to. It must stop at its error instead of
// starting itself again without end.
TEST_F(Player_test, a_start_menu_that_cannot_load_stays_on_its_error) {
    struct Row {
        std::function<void()> breaks;
        std::string error;
    };
    // The steps change files on disk, so each is a function that runs when its turn comes and not
    // when the table is built.
    const std::vector<Row> rows = {
        {[] { std::filesystem::remove_all("resources/system/projects/start_menu"); },
         "project download failed. \nIt is not among the player's resources."},
        {[this] { write_system_project("start_menu", "{\"codes\": [", {}); },
         "project json broken. json system/projects/start_menu/datas/game_init.txt"},
        {[this] { write_system_project("start_menu", R"({"codes": ["start.rb", "gone.rb"]})", {}); },
         "project code download failed. start_menu\nIt is not among the player's resources."},
        {[this] { write_system_project("start_menu", R"({"codes": ["menu.rb"]})", {{"menu.rb", "x = 1"}}); },
         "project has no start.rb. start_menu"},
    };
    for (const Row& row : rows) {
        row.breaks();
        root = std::make_unique<Player_root_scene>();
        root->get_rotation().value = 2;
        // Waits for the failure flag instead of a finished load. The player is tested for null
        // first, because it does not exist before the scene has been entered.
        ASSERT_TRUE(frames_until([&] { return player() != nullptr && player()->failed != 0; })) << row.error;
        EXPECT_EQ(player()->failure_text, row.error);
        // Thirty further frames with still one change show that no restart follows, and there is
        // no script host either.
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(root->changes, 1) << row.error;
        EXPECT_EQ(root->find_object("mruby"), nullptr);
        // Puts a working start menu back for the next row. The third row writes no files itself
        // and finds its start.rb just because of this. Removing a file that is not there does
        // nothing but return false.
        write_system_project("start_menu", R"({"codes": ["start.rb"]})", {{"start.rb", "x = 1\n"}});
        std::filesystem::remove("resources/system/projects/start_menu/codes/gone.rb");
        std::filesystem::remove("resources/system/projects/start_menu/codes/menu.rb");
    }
}

// The player's own projects and system codes are held to the bounds on
// descriptions and codes as downloaded ones are: the start menu past one
// stays on the error that names it.
TEST_F(Player_test, the_player_s_own_description_and_codes_past_their_bounds_stay_on_the_error) {
    using zlt::system::Limits;
    // Two codes and two materials, so a bound of 1 is passed by exactly one entry. The text's own
    // length gives the byte bound, set one below it.
    const std::string description = R"({"codes": ["start.rb", "b.rb"], "materials": ["a.png", "b.png"]})";
    struct Row {
        // A pointer to a member, so that each row can lower a different bound while the others
        // keep the settings' values.
        uint64_t Limits::*bound;
        uint64_t value;
        std::string error;
    };
    const Row rows[] = {
        {&Limits::description_bytes, description.size() - 1,
         "project json too large. " + std::to_string(description.size()) + " bytes, more than description_bytes " +
             std::to_string(description.size() - 1) + ". system/projects/start_menu/datas/game_init.txt"},
        {&Limits::description_codes, 1,
         "project json lists too many codes. 2, more than description_codes 1. "
         "system/projects/start_menu/datas/game_init.txt"},
        {&Limits::description_materials, 1,
         "project json lists too many materials. 2, more than description_materials 1. "
         "system/projects/start_menu/datas/game_init.txt"},
        {&Limits::code_bytes, 7,
         "project code too large. b.rb: 8 bytes, more than code_bytes 7. system/projects/start_menu/codes/b.rb"},
        // Within the bound on the start menu's codes, past it on the system's own.
        {&Limits::code_bytes, 9,
         "project code too large. system:sys.rb: 10 bytes, more than code_bytes 9. system/codes/sys.rb"},
    };
    // The sizes are chosen for the bounds: start.rb has 7 bytes, b.rb 8 and sys.rb, written below,
    // 10. With code_bytes 7 start.rb just fits and b.rb is refused; with 9 both pass and sys.rb is
    // the one refused. Changing one of these texts changes the numbers in the expected errors.
    write_system_project("start_menu", description, {{"start.rb", "$m = 1\n"}, {"b.rb", "$b = 1\n\n"}});
    write_data_list(R"({"materials": [], "codes": [{"name": "sys.rb"}]})");
    write_file("resources/system/codes/sys.rb", "$s = 12\n\n\n");
    for (const Row& row : rows) {
        root = std::make_unique<Player_root_scene>();
        // The player takes its bounds from the settings it is handed.
        zlt::game_escape::Game_escape_settings settings = root->get_settings();
        // The changed copy is handed to the root before its first frame, as the player is made in
        // that frame.
        settings.limits.*row.bound = row.value;
        root->set_settings(settings);
        root->get_rotation().value = 2;
        ASSERT_TRUE(frames_until([&] { return player() != nullptr && player()->failed != 0; })) << row.error;
        EXPECT_EQ(player()->failure_text, row.error);
        // The log is not cleared between rows, but each row's text is different, so exactly one
        // line may match.
        EXPECT_EQ(count_of(log_text(), "Error : " + row.error + "\n"), 1u) << row.error;
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(root->changes, 1) << row.error;
    }
}

TEST_F(Player_test, is_project_loading_is_read_safely_from_another_thread) {
    // Landscape from the start, so no restart replaces the player while the other thread holds a
    // plain pointer to it.
    root->get_rotation().value = 2;
    // This frame creates the player and leaves it still loading, which is the state the reader has
    // to see first.
    frame();
    Player* current = player();
    ASSERT_NE(current, nullptr);
    std::atomic<int> stop{0};
    std::atomic<int> seen_loading{0};
    // The script loader's wait reads it on the script thread while passes run here.
    std::thread reader([&] {
        while (stop.load() == 0)
            if (current->is_project_loading()) seen_loading.store(1);
    });
    // The reader has had its first look before the passes begin: a busy
    // machine may start it late.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Bounded to ten seconds, so that a reader that does not see the loading state fails the check
    // below instead of hanging the test.
    while (seen_loading.load() == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The result is kept and asserted after the join. An ASSERT here would leave the function with
    // the thread still running, and destroying a joinable std::thread ends the process.
    const bool loaded = run_until_loaded();
    stop.store(1);
    reader.join();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(seen_loading.load(), 1);
    // Confirms that the pointer the reader used was the same player throughout, and that the flag
    // it read has come down.
    EXPECT_EQ(player(), current);
    EXPECT_FALSE(current->is_project_loading());
}
