// Scripts that load through the real project player and the fixture
// service: a library that a loading block adds is fetched once and its lib.rb
// runs once before the game's on_init, also while a sprite's on_step handler
// loads with nothing to do at every frame meanwhile; the script's save data
// lands below the player's directories for the project.
#include <string>

#include "game_escape/sub_scene/player_fixture.h"

namespace zlt::test {
namespace {

class Script_loading_test : public Player_fixture {
protected:
    // Project 7 with `start` as its start.rb, and library 12.
    void serve_game(const std::string& start) {
        serve("api/projects/7.json", R"({"category_id": 1, "codes": [{"id": 700}]})");
        serve_code(7, 700, "start.rb", start);
        serve("api/projects/12.json", R"({"category_id": 3, "codes": [{"id": 1200}]})");
        serve_code(12, 1200, "lib.rb", "$lib = ($lib || 0) + 1\n$log << \"lib #{$lib}\"\n");
        play_next(7);
    }
    // What the script saved under "result" (written once its on_init ran).
    bool wait_for_result() {
        return frames_until([] { return file_exists(result_path); }, 60);
    }

    static constexpr const char* result_path = "save_datas/projects/project_7/private/result";
};

TEST_F(Script_loading_test, a_library_is_fetched_and_its_lib_runs_once_before_on_init) {
    serve_game("$log = []\n"
               "game.loading { |l| l.add_library(id: 12) }\n"
               "game.on_init { $log << 'init'; game.load_wait { |l| l.save_data('result', $log) } }\n");
    ASSERT_TRUE(wait_for_result()) << log_text();
    EXPECT_EQ(read_file(result_path), "[\"t:lib 1\",\"t:init\"]\n");
    EXPECT_EQ(service->count("/api/projects/12.json"), 1u);
    EXPECT_EQ(service->count("/api/projects/12/codes/1200.json"), 1u);
    ASSERT_NE(project("project_12"), nullptr);
    EXPECT_EQ(project("project_12")->state, Player::Project_state::running);
    EXPECT_EQ(project("project_12")->is_main, 0);
}

TEST_F(Script_loading_test, a_handler_loading_meanwhile_leaves_the_library_to_the_waiting_load) {
    serve_game("$log = []\n$waits = 0\n"
               "ticker = scene_add(:collision, name: :ticker)\n"
               "ticker.event(:on_step, proc { |e| game.load_wait { }; $waits += 1 })\n"
               "game.loading { |l| l.add_library(id: 12) }\n"
               "game.on_init { $log << \"init #{$waits > 0}\"; game.load_wait { |l| l.save_data('result', $log) } }\n");
    ASSERT_TRUE(wait_for_result()) << log_text();
    EXPECT_EQ(read_file(result_path), "[\"t:lib 1\",\"t:init true\"]\n");
    EXPECT_EQ(service->count("/api/projects/12.json"), 1u);
    EXPECT_EQ(error_arg(), "");
}

TEST_F(Script_loading_test, a_library_that_fails_under_the_start_menu_fails_alone_and_the_load_returns) {
    // Library 13 is not on the service; 12 is.
    serve("api/projects/12.json", R"({"category_id": 3, "codes": [{"id": 1200}]})");
    serve_code(12, 1200, "lib.rb", "$lib = 12\n");
    write_system_project(
        "start_menu", R"({"screen": {"width": 800, "height": 450}, "codes": ["start.rb"]})",
        {{"start.rb", "class ZoltaCommonGame; attr_reader :loaded_data_result; end\n"
                      "game.loading { |l| l.add_library(id: 13); l.add_library(id: 12) }\n"
                      "game.on_init do\n"
                      "  r = game.loaded_data_result\n"
                      "  failed = r[:project_13] || {}\n"
                      "  game.load_wait { |l| l.save_data('result', [failed[:success], failed[:message], $lib,\n"
                      "                                              r[:project_12]]) }\n"
                      "end\n"}});
    const std::string line = "Error : project download failed. project_13";
    ASSERT_TRUE(frames_until([&] { return log_text().find(line) != std::string::npos; }, 60)) << log_text();
    // The waiting load returns at the next pass, not when the host stops.
    const char* result = "save_datas/projects/start_menu/private/result";
    ASSERT_TRUE(frames_until([&] { return file_exists(result); }, 1)) << log_text();
    EXPECT_EQ(read_file(result), "[false,\"t:project download failed. project_13\",12,null]\n");
    ASSERT_NE(project("project_13"), nullptr);
    EXPECT_EQ(project("project_13")->state, Player::Project_state::running);
    EXPECT_FALSE(player()->is_project_loading());
    // The start menu plays on: no error screen, no restart past the rotation's.
    EXPECT_EQ(player()->failed, 0);
    EXPECT_EQ(root->changes, 2);
    EXPECT_EQ(count_of(log_text(), line), 1u);
}

}  // namespace
}  // namespace zlt::test
