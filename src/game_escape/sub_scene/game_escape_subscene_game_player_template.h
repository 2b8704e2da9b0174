#pragma once
#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game_basic/network/game_basic_object_download.h"
#include "game_escape/game_escape_subscene_base_template.h"
#include "game_escape/sub_scene/game_escape_directory_words.h"
#include "game_escape/sub_scene/game_escape_project_data.h"
#include "world/world_scene.h"

namespace zlt::game_escape {

class Game_escape_root_scene;

// The project player, sub-scene "game_play": reads the configuration, copies
// the system resources, then loads every project of its table (the main
// project and the libraries scripts add) one state per pass:
//   registered -> login loaded -> description download -> description read
//   (bounded, parsed, window fitted, code and material downloads queued) ->
//   code and material downloads (code reads queued) -> code reads (codes
//   checked and registered, entry script run) -> running.
// Where a project comes from (the service or the player's resources) is its
// source, chosen when it is added. A pass runs at the end of every loading
// phase and for every loader command. One player lives from one sub-scene
// change to the next.
//
// A project that cannot load (download failed or not stored, description
// or code broken or past a bound, no entry script, a library played as the
// game) returns the player to the start menu with its error; the start menu
// itself shows the error and stays. Main thread, except is_project_loading.
template <class Scene>
class Game_escape_subscene_game_player_template : public Game_escape_subscene_base_template<Scene>,
                                                  public Game_escape_directory_words {
public:
    using Download_info = game_basic::Game_basic_object_download::Download_info;
    using Job_handle = game_basic::Game_basic_object_download::Job_handle;
    using Project_data = Game_escape_project_data;
    using Project_state = Project_data::State;

    // The system resources, named for what the player waits for; 6 is done.
    enum class System_state : int32_t {
        data_list_copy = 0,
        data_list_read = 1,
        downloads = 2,
        code_reads = 3,
        code_reads_settled = 4,
        registration = 5,
        done = 6,
    };

    // What a step leaves to the pass: the next project, or the end of it.
    enum class Pass { ends, goes_on };

    Game_escape_subscene_game_player_template();
    ~Game_escape_subscene_game_player_template() override;

    void debug_print() override;
    void init() override;
    void loading_step() override;
    // One pass.
    void init_end() override;
    bool is_loading() override;
    // Any thread: 1 until every project runs (or, a library, has failed) and
    // the system resources are in.
    bool is_project_loading() override;
    std::string get_project_failure(const std::string& name) override;
    // The same pass as init_end (the loader command runs it).
    void start_project_loading() override;
    // Any thread: the directory words are fixed once the player is built.
    bool is_project_cached(int32_t id) override;
    // A project given by id (name empty: "project_<id>") or a library; 0
    // for a library already held or an id below 1.
    bool add_project(const std::string& name, int32_t id, int32_t from_web, int32_t is_main) override;
    bool add_system_project(const std::string& name, int32_t id, int32_t from_web, int32_t is_main);

    // The steps of one pass.
    Pass check_loading_state_1(Project_data& project);
    Pass check_loading_state_2(Project_data& project);
    Pass check_loading_state_3_1(Project_data& project);
    Pass check_loading_state_3_2(Project_data& project);
    Pass check_loading_state_3_3_1(Project_data& project, std::vector<Download_info>& codes);
    Pass check_loading_state_3_3_2(Project_data& project, std::vector<Download_info>& materials);
    Pass check_loading_state_4(Project_data& project);
    Pass check_loading_state_5(Project_data& project);
    Pass check_loading_state_5_3(Project_data& project);
    Pass check_loading_state_5_5(Project_data& project);
    void check_load_system_resource();
    void start_load_system_resource_add_download();
    // The system data list parsed, its entries of the wrong shape dropped,
    // and its files' copies queued.
    void read_data_list();
    void register_system_codes();

    std::map<std::string, Project_data> projects;
    System_state system_state = System_state::data_list_copy;
    std::string thumbnail_path = "thumbnail";
    Json::Value data_list;
    int32_t start_menu_pending = 0;
    // Set when the start menu itself cannot load: its error stays on screen.
    int32_t failed = 0;
    std::string failure_text;

private:
    Scene* root() const { return this->get_escape_root_scene(); }
    void init_internal();
    void choose_next_project();
    void run_pass();
    Pass advance(Project_data& project);
    void publish_loading();
    // A step that ends this player only asks for it: the sub-scene change,
    // which deletes the player, runs once the pass is over.
    void request_restart() { restart_pending = true; }
    // Error line `text`, then the start menu with {"error": text (or the
    // headline given in its place) and detail, "project": id or name,
    // "title": the description's title when read}; the start menu itself
    // keeps the error on screen. Ends the pass.
    Pass fail_project(const Project_data& project, const std::string& text, const std::string& detail = "",
                      const std::string& headline = "");
    // A library under a system project fails alone: Error line, its failure
    // kept for the script's load, and it counts as done; the pass goes on.
    // Any other project fails as fail_project.
    Pass fail_project_or_library(Project_data& project, const std::string& text, const std::string& detail = "",
                                 const std::string& headline = "");
    // A failed download job of the project (`what`: "project" for its
    // description, "project code" for its codes): the Error line "<what>
    // download failed. <name>"; shown, why, or, when an answer could not be
    // stored, that file and the system's reason.
    Pass fail_download(Project_data& project, const std::string& what, const std::string& name, const Job_handle& job);
    // The library's own failure (the first), for get_project_failure.
    void note_failure(const Project_data& project, const std::string& text);
    bool main_is_system() const;
    const Project_data* main_project() const;
    Project_data* main_project() {
        const auto* self = this;
        return const_cast<Project_data*>(self->main_project());
    }
    void show_error_screen(const std::string& text);
    // Reads `path` again through the local text pool on the background worker.
    void queue_local_read(const std::string& path);
    const std::string& local_text(const std::string& path, bool* loaded = nullptr);
    // The five local directories of the project, by its kind.
    static void set_directories(Project_data& project);
    void add_login_params(Download_info& info);
    // A code of a project in its code reads, read and checked before any is registered.
    struct Checked_code {
        int32_t id = 0;
        std::string name;
        std::string source;
    };
    void register_codes(Project_data& project, const std::vector<Checked_code>& codes);

    bool restart_pending = false;
    std::atomic<int32_t> project_loading{1};
    // Written on the main thread, read by the script loader.
    std::mutex failures_lock;
    std::map<std::string, std::string> failures;
    world::World_scene::Reference error_label;
};

using Game_escape_subscene_game_player = Game_escape_subscene_game_player_template<Game_escape_root_scene>;

}  // namespace zlt::game_escape
