#pragma once
// The script fixture with what the game, scene, loader and save-data tests
// add: codes under the names the project player gives them, and a sub-scene
// that plays the project player's part for the loader.
#include <json/json.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/game_basic_subscene_base_template.h"
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {

// A library project that add_library asks for "loads" (is_project_loading,
// which the script thread reads) for some frames after add_project; then its
// lib.rb is registered as the project player registers codes.
class Library_subscene : public game_basic::Game_basic_subscene_base {
public:
    Library_subscene(game_basic::Game_basic_root_scene* root, game_basic::Game_basic_object_mruby* host)
        : root(root), host(host) {}

    bool is_project_loading() override { return loading.load() != 0; }
    void start_project_loading() override { ++starts; }
    bool add_project(const std::string& name, int32_t id, int32_t by_id, int32_t main) override {
        added.push_back(name + "|" + std::to_string(id) + "|" + std::to_string(by_id) + "|" + std::to_string(main));
        pending.push_back(id);
        loading.store(1);
        frames_left = load_frames;
        return true;
    }
    void step() override {
        if (loading.load() == 0 || --frames_left > 0) return;
        auto* resources = root->get_default_object<game_basic::Game_basic_object_resource_info>();
        for (int id : pending) {
            const std::string key = std::to_string(id) + " :lib.rb";
            resources->add_code(id, 9000 + id, key, "lib.rb");
            host->add_code(std::to_string(9000 + id) + " " + key, libraries[id]);
        }
        pending.clear();
        loading.store(0);
    }

    game_basic::Game_basic_root_scene* root;
    game_basic::Game_basic_object_mruby* host;
    // The lib.rb source of each library project.
    std::map<int, std::string> libraries;
    int load_frames = 5;
    int frames_left = 0;
    int starts = 0;
    std::vector<std::string> added;
    std::vector<int> pending;
    std::atomic<int> loading{0};
};

class Game_fixture : public Script_fixture {
protected:
    // The sub-scene the loader talks to; installed on the main thread before
    // scripts ask for libraries.
    Library_subscene* use_library_subscene() {
        auto* made = new Library_subscene(root.get(), host);
        root->set_subscene(made);
        return made;
    }

    // A code of a project, registered as the project player registers it
    // (compiled, not run); returns its name in the host.
    std::string add_project_code(int project, int code_id, const std::string& file, const std::string& text) {
        const std::string key = std::to_string(project) + " :" + file;
        root->get_default_object<game_basic::Game_basic_object_resource_info>()->add_code(project, code_id, key, file);
        const std::string name = std::to_string(code_id) + " " + key;
        host->add_code(name, text);
        return name;
    }

    // Runs `text` as a code of project `project` (0 with a name: a system project).
    bool run_in(int project, const std::string& text, const std::string& system_name = "") {
        const std::string file = "start_" + std::to_string(++project_code_counter) + ".rb";
        if (project == 0) return run(text, "0 " + system_name + " :" + file);
        return run(text, std::to_string(5000 + project_code_counter) + " " + std::to_string(project) + " :" + file);
    }

    // The save-data directories the project player gives its main project.
    void set_save_project(const std::string& name) {
        auto* data = root->get_default_object<game_basic::Game_basic_object_data>();
        data->root_directory = "";
        data->save_directory = "save_datas";
        data->system_directory = "system";
        data->download_directory = "download";
        data->projects_directory = "projects";
        data->project_name = name;
        data->project_kind = "project_type";
    }

    // A member of the global data as compact JSON ("null" when absent).
    std::string global(const char* name) {
        game_basic::Game_basic_global_data& data = root->get_global_data();
        std::lock_guard<system::Mutex> hold(data.mutex);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, data.value.get(name, Json::Value()));
    }

    // The basic library, save data of project_12, readers of the game
    // object's loader and results, and L, the loader.
    void start_scripts() {
        set_save_project("project_12");
        load_library();
        ASSERT_TRUE(run("class ZoltaCommonGame; attr_reader :loader, :loaded_data, :loaded_data_result; end\n"
                        "L = game.loader\n$log = []"));
    }

    int project_code_counter = 0;
};

}  // namespace zlt::test
