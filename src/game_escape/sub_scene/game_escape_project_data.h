#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

#include "game_basic/network/game_basic_object_download.h"
#include "game_escape/sub_scene/game_escape_directory_words.h"
#include "game_escape/sub_scene/game_escape_project_source.h"

namespace zlt::game_escape {

// One project of the player's table: the main project or a library.
struct Game_escape_project_data : Game_escape_directory_words {
    // Named for what the project waits for; the numbers are those the
    // loading passes have always given a project.
    enum class State : int32_t {
        registered = 0,
        login_loaded = 1,
        description_download = 2,
        description_read = 3,
        code_and_material_downloads = 4,
        code_reads = 5,
        running = 10,
    };

    State state = State::registered;
    Json::Value project_json;
    std::string name;
    std::string base_url;
    std::string api_projects_path = "api/projects";
    std::string api_codes_path = "codes";
    int32_t is_main = 0;
    int32_t is_system = 0;
    int32_t from_web = 0;
    int32_t id = 0;
    std::string id_string;
    // Where the project comes from, told by from_web.
    const Game_escape_project_source& source() const { return Game_escape_project_source::of(from_web != 0); }
    // The jobs whose failures decide this project: its description, its
    // codes and its materials (failed materials do not stop it).
    game_basic::Game_basic_object_download::Job_handle description_job;
    game_basic::Game_basic_object_download::Job_handle codes_job;
};

}  // namespace zlt::game_escape
