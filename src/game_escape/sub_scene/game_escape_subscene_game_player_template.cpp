/*
 * Takes each project from its registration to its running start.rb, one state per pass, and moves
 * the engine's own system resources on beside it. init() applies the settings, picks the project
 * to open and queues the first copy; after that run_pass() calls advance() once for each project
 * in the table and then check_load_system_resource() once. A step queues downloads or file reads,
 * and a later pass picks up the results by job handle or by local path, so a step and its
 * follow-up have to agree on the path. A failure either hands an error text to the start menu
 * through the global data and asks for a restart, or, for a library of a system project, is noted
 * for that library alone.
 */
#include "game_escape/sub_scene/game_escape_subscene_game_player_template.h"

#include <cctype>
#include <filesystem>
#include <climits>
#include <mutex>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "framework/main_window/main_window_sdl.h"
#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/data/game_basic_object_system_info.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/network/game_basic_object_login.h"
#include "game_basic/speak/game_basic_object_speak_window.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "game_escape/game_escape_root_scene.h"
#include "game_escape/sub_scene/game_escape_project_json.h"
#include "game_escape/sub_scene/game_escape_project_source.h"
#include "gui/gui_behavior_label.h"
#include "network/http_utility.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "system/logger.h"
#include "system/logger_utility.h"
#include "system/limits.h"
#include "system/resource_reader.h"

namespace zlt::game_escape {

using game_basic::Game_basic_object_data;
using game_basic::Game_basic_object_download;
using game_basic::Game_basic_object_http;
using game_basic::Game_basic_object_login;
using game_basic::Game_basic_object_mruby;
using game_basic::Game_basic_object_mruby_common;
using game_basic::Game_basic_object_resource_info;
using system::Log_type;
using system::Logger;

namespace {

const char* const source_path = "game_escape/sub_scene/game_escape_subscene_game_player";
// Both the project opened when nothing else is asked for and the name by which fail_project() sees
// that there is no start menu left to fall back to.
const char* const start_menu_name = "start_menu";
// A project of this category can be loaded beside another one, but check_loading_state_5() refuses
// it as the main project, and its start.rb is not run.
const int32_t library_category = 3;

void debug(const std::string& text) {
    Logger::log(Log_type::Debug, "Game_escape_subscene_game_player_template " + text);
}

std::string address_of(const void* pointer) { return std::to_string(reinterpret_cast<uintptr_t>(pointer)); }

// A system project's name is a directory below system/projects.
bool is_project_name(const std::string& name) {
    // The name becomes part of a path, so only ASCII letters, digits and underscores pass:
    // "room_2" is accepted, "../room" and "room-2" are not, and neither is an empty name.
    if (name.empty()) return false;
    // Unsigned, because isalnum() is undefined for negative values. The test against 128 comes
    // first, so no locale can let a byte of a multi-byte character through.
    for (unsigned char c : name)
        if (!(c < 128 && (std::isalnum(c) || c == '_'))) return false;
    return true;
}

// Without the list: null, which has no elements and, unlike an empty array, no storage.
const Json::Value& list_of(const Json::Value& description, const char* key) {
    // The object test has to come first: jsoncpp does not allow a lookup by key in an array or a
    // string. A missing key gives null, which is no array, so callers can loop over the result
    // without a test of their own. The reference points into the description and is good only as
    // long as that value is left unchanged.
    return description.isObject() && description[key].isArray() ? description[key] : Json::Value::nullSingleton();
}

// "<head><count><unit>, more than <limit name> <bound>. <path>", or "" within the bound.
std::string past_bound(const std::string& head, uint64_t count, const char* unit, const char* limit, uint64_t bound,
                       const std::string& path) {
    // The bound itself is still allowed. With a bound of 100, a count of 100 gives "", and 101
    // bytes of description_bytes give "<head>101 bytes, more than description_bytes 100. <path>".
    // Callers take a non-empty result as the refusal.
    if (count <= bound) return "";
    return head + std::to_string(count) + unit + ", more than " + limit + " " + std::to_string(bound) + ". " + path;
}

// Shared by project codes and system codes, so both are held to the same code_bytes limit and
// refused in the same words.
std::string code_past_bound(const std::string& name, uint64_t bytes, uint64_t bound, const std::string& path) {
    return past_bound("project code too large. " + name + ": ", bytes, " bytes", "code_bytes", bound, path);
}

bool is_library(const Json::Value& description) {
    // Starts at a value that is not the library category, so a category that get_id() leaves unset
    // counts as an ordinary project.
    int32_t category = 0;
    Game_escape_project_json::get_id(description["category_id"], INT32_MIN, category);
    return category == library_category;
}

}  // namespace

template <class Scene>
Game_escape_subscene_game_player_template<Scene>::Game_escape_subscene_game_player_template() {
    // Construction only logs. No object is set up and no job is queued before init().
    Logger::log(Log_type::Debug, "Game_escape_subscene_game_player_template() end");
    debug_print();
}

template <class Scene>
Game_escape_subscene_game_player_template<Scene>::~Game_escape_subscene_game_player_template() = default;

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::debug_print() {
    Logger::log(Log_type::Debug, "this " + address_of(this) + ", base_path " + base_path + ", system_path " +
                                     system_path + ", datas_path " + datas_path + ", \nlocal_datas_path " +
                                     base_path + system_path + "/" + datas_path + ", \n");
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::init() {
    debug_print();
    Logger::log(Log_type::Debug, "Game_escape_subscene_game_player_template init() start");
    init_internal();
}

// ---- start ----

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::init_internal() {
    Scene* scene = root();
    scene->template get_default_object<game_basic::Game_basic_object_system_info>();
    scene->template get_default_object<Game_basic_object_resource_info>();
    scene->template get_default_object<Game_basic_object_data>();

    debug("http pre");
    Game_basic_object_http* http = scene->template get_default_object<Game_basic_object_http>();
    {
        // allowed_domains is touched only under the http object's mutex here. The check is
        // switched on with an emptied list, so hosts left from before do not carry over, and the
        // hosts of the settings are added further down.
        std::lock_guard<system::Mutex> hold(http->mutex);
        http->domain_check_enabled = 1;
        http->allowed_domains.clear();
    }
    debug("http post");

    // Read once at start-up, where a fault is logged.
    const Game_escape_settings& settings = scene->get_settings();
    debug("parse conf/conf.json post");
    // Stays a JSON null when the settings name no service, so a reader of the global data can tell
    // "no service" from an address.
    Json::Value base_url;
    if (!settings.base_url.empty()) base_url = settings.base_url;
    const std::vector<std::string>& hosts = settings.allowed_hosts;
    {
        std::lock_guard<system::Mutex> hold(http->mutex);
        http->allowed_domains.insert(hosts.begin(), hosts.end());
    }
    game_basic::Game_basic_global_data& global = scene->get_global_data();
    // Copied out under the lock and used after it, so that set_local_mode() is not called while
    // the global data is locked.
    Json::Value local_mode;
    {
        std::lock_guard<system::Mutex> hold(global.mutex);
        global.value["base_url"] = base_url;
        global.value["thumbnail_base"] = base_path + cache_path + "/" + thumbnail_path;
        local_mode = global.value.get("local_mode", Json::Value());
    }

    debug("download pre");
    Game_basic_object_download* download = scene->template get_default_object<Game_basic_object_download>();
    // The download and login objects work on this one http object. Both are given it before the
    // first job is queued at the end of this method.
    download->http = http;
    debug("download post");
    scene->template get_default_object<Game_basic_object_login>()->http = http;
    debug("login post");
    // Only a real JSON boolean changes the mode. An absent value, or a number such as 1, leaves
    // the download object as it is.
    if (local_mode.isBool()) download->set_local_mode(local_mode.asBool() ? 1 : 0);
    debug("download->set_local_mode post");

    choose_next_project();

    debug("start_load_system_resource pre");
    debug_print();
    start_load_system_resource_add_download();
    // The pass starts from this state and takes it that the copy of data_list.txt has already been
    // queued, so the job is added first.
    system_state = System_state::data_list_copy;
    debug("start_load_system_resource post");
    debug("check_loading_states() post");
    // Comes last, when the first project is in the table and the system state is set, so
    // is_project_loading() answers true from here on.
    publish_loading();
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::choose_next_project() {
    // Takes the request out of the global data once: "next_project" and its argument are removed
    // under the same lock that reads them. A later start without a new request therefore opens the
    // start menu. The argument stays readable as "arg", from which a restart for a rotation puts
    // it back.
    game_basic::Game_basic_global_data& global = root()->get_global_data();
    Json::Value next;
    {
        std::lock_guard<system::Mutex> hold(global.mutex);
        next = global.value.get("next_project", Json::Value());
        global.value["arg"] = global.value.get("next_project_arg", Json::Value());
        global.value.removeMember("next_project");
        global.value.removeMember("next_project_arg");
    }
    // The type is compared first because jsoncpp's isInt() is also true for a real number without
    // a fraction. So 7 opens project_7, while 7.0 is warned about and the start menu plays.
    // isInt() then makes sure that asInt() is in range; 0 and negative numbers fall through to the
    // start menu too.
    const bool integer = next.type() == Json::intValue || next.type() == Json::uintValue;
    if (integer && next.isInt() && next.asInt() >= 1) {
        add_project("", next.asInt(), 1, 1);
        return;
    }
    // Null and "" are plain requests for the start menu and go unlogged. Any other value that is
    // neither a valid id nor a valid project name is logged before the start menu is taken.
    std::string name = start_menu_name;
    if (next.isString() && is_project_name(next.asString()))
        name = next.asString();
    else if (!next.isNull() && !(next.isString() && next.asString().empty()))
        Logger::log(Log_type::Warn, "next_project is no project: " + next.toStyledString() + "start_menu plays");
    add_system_project(name, 0, 0, 1);
}

// ---- the table of projects ----

template <class Scene>
bool Game_escape_subscene_game_player_template<Scene>::add_project(const std::string& given, int32_t id,
                                                                    int32_t from_web, int32_t is_main) {
    // Only a project of the service needs an id of 1 or more. System projects come in with id 0
    // and are known by name alone.
    if (from_web != 0 && id < 1) {
        Logger::log(Log_type::Warn, "add_project: no project has the id " + std::to_string(id));
        return false;
    }
    // An empty name with id 42 becomes "project_42". is_project_cached() builds the same name, and
    // the two must stay alike or it would look in another directory.
    const std::string name = given.empty() ? "project_" + std::to_string(id) : given;
    // Asking again for a library that is already in the table changes nothing and gives false, so
    // its loading is not disturbed. A main project is written over an entry of the same name
    // instead.
    if (is_main == 0 && projects.count(name) != 0) return false;
    Project_data& project = projects[name];
    project.id = id;
    project.name = name;
    project.id_string = std::to_string(id);
    project.from_web = from_web;
    project.is_main = is_main;
    project.base_url = root()->get_settings().base_url;
    // The data object describes the game that was opened, so a library must not replace its
    // directories. The title is emptied because it is known only once the description has been
    // read, in check_loading_state_3_1().
    if (is_main != 0) {
        Game_basic_object_data* data = root()->template get_default_object<Game_basic_object_data>();
        data->root_directory = project.base_path;
        data->save_directory = project.save_datas_path;
        data->system_directory = project.system_path;
        data->download_directory = project.download_path;
        data->projects_directory = project.projects_path;
        data->project_name = project.name;
        data->project_kind = "project_type";
        data->project_title.clear();
    }
    // Published at once, so a caller that adds a library and then asks is_project_loading() does
    // not get the answer from before.
    publish_loading();
    return true;
}

template <class Scene>
bool Game_escape_subscene_game_player_template<Scene>::add_system_project(const std::string& name, int32_t id,
                                                                           int32_t from_web, int32_t is_main) {
    // Tested before the flag below is set, so a refused duplicate leaves start_menu_pending alone.
    if (is_main == 0 && projects.count(name) != 0) return false;
    // Used up in check_loading_state_5(), which calls init_start_menu() for it and clears it.
    start_menu_pending = 1;
    add_project(name, id, from_web, is_main);
    // Set after add_project(), which creates the entry. It decides in set_directories() whether
    // the project lies below the system path or the cache path.
    projects[name].is_system = 1;
    return true;
}

template <class Scene>
bool Game_escape_subscene_game_player_template<Scene>::is_loading() {
    auto* download = static_cast<Game_basic_object_download*>(root()->find_object("download"));
    // Without a download object there is nothing to wait for, so the answer is false. This counts
    // download jobs only; is_project_loading() answers for the whole way to the running state.
    return download != nullptr && download->get_job_count() != 0;
}

template <class Scene>
bool Game_escape_subscene_game_player_template<Scene>::is_project_loading() {
    // Reads the one value that publish_loading() stores, so another thread can ask without
    // touching the table of projects. The acquire here pairs with the release there.
    return project_loading.load(std::memory_order_acquire) != 0;
}

template <class Scene>
std::string Game_escape_subscene_game_player_template<Scene>::get_project_failure(const std::string& name) {
    // The text is returned as a copy made under the lock, so it stays good after another failure
    // is noted. A project without a failure gives "".
    std::lock_guard<std::mutex> hold(failures_lock);
    auto found = failures.find(name);
    return found != failures.end() ? found->second : std::string();
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::publish_loading() {
    // Loading ends only when the system resources are done and every project in the table is
    // running. A library that failed alone is set to running as well, so it does not hold this at
    // 1.
    int32_t loading = system_state != System_state::done ? 1 : 0;
    for (const auto& entry : projects)
        if (entry.second.state != Project_state::running) loading = 1;
    project_loading.store(loading, std::memory_order_release);
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::loading_step() {
    // Moves only the network on; the states of the projects do not change here. Objects that are
    // not there yet are passed over, not created.
    auto* http = static_cast<Game_basic_object_http*>(root()->find_object("http"));
    auto* download = static_cast<Game_basic_object_download*>(root()->find_object("download"));
    if (http != nullptr) {
        http->process_response();
        http->step();
    }
    if (download != nullptr) download->step();
}

// ---- the pass ----

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::init_end() {
    run_pass();
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::start_project_loading() {
    run_pass();
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::run_pass() {
    // Set once the start menu itself has failed. From then on the error screen stays and no
    // project or system resource is moved on.
    if (failed != 0) return;
    Pass pass = Pass::goes_on;
    // Each project moves by at most one state, so projects added at different times load side by
    // side. Pass::ends stops the loop at once: the remaining projects, the system resources and
    // the published loading value are then left as they were.
    for (auto it = projects.begin(); pass == Pass::goes_on && it != projects.end(); ++it) pass = advance(it->second);
    if (pass == Pass::goes_on) {
        check_load_system_resource();
        publish_loading();
    }
    // Last: it deletes this player.
    if (restart_pending) root()->change_subscene_from_name("game_play");
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::advance(Project_data& project) {
    switch (project.state) {
        case Project_state::registered: {
            // The login is loaded one pass before check_loading_state_1() asks it for credentials
            // to send with the description request. Its paths are filled in from this project
            // before load() is called.
            Game_basic_object_login* login = root()->template get_default_object<Game_basic_object_login>();
            login->base_url = project.base_url;
            login->root_directory = project.base_path;
            login->system_directory = project.system_path;
            login->login_file_path = project.base_path + project.system_path + "/login/login.json";
            login->load();
            root()->restore_only_need();
            project.state = Project_state::login_loaded;
            return Pass::goes_on;
        }
        case Project_state::login_loaded:
            return check_loading_state_1(project);
        case Project_state::description_download:
            return check_loading_state_2(project);
        // The order matters: the description is checked before its values touch the window, and
        // the window is settled before anything is fetched. A main project that needs the other
        // rotation ends here with no code or material job queued; the player that follows queues
        // them.
        case Project_state::description_read: {
            if (check_loading_state_3_1(project) == Pass::ends) return Pass::ends;
            // A library that failed alone is done.
            if (project.state != Project_state::description_read) return Pass::goes_on;
            if (check_loading_state_3_2(project) == Pass::ends) return Pass::ends;
            // Both lists are needed only within this step. The two calls below fill them and hand
            // them to download jobs themselves.
            std::vector<Download_info> codes;
            std::vector<Download_info> materials;
            check_loading_state_3_3_1(project, codes);
            check_loading_state_3_3_2(project, materials);
            root()->restore_only_need();
            project.state = Project_state::code_and_material_downloads;
            return Pass::goes_on;
        }
        case Project_state::code_and_material_downloads:
            return check_loading_state_4(project);
        case Project_state::code_reads:
            return check_loading_state_5(project);
        case Project_state::running:
            break;
    }
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::fail_project(const Project_data& project, const std::string& text,
                                                       const std::string& detail, const std::string& headline) {
    // The log gets `text` even when the user is shown `headline` in its place. Every path through
    // this method returns Pass::ends, so a caller can return its result directly.
    Logger::log(Log_type::Error, text);
    // The user opened the main project: the error is named after it, and
    // says which of its libraries failed.
    const Project_data* opened = &project;
    for (const auto& entry : projects)
        if (entry.second.is_main != 0) opened = &entry.second;
    const std::string& first = headline.empty() ? text : headline;
    // For a library with id 7 the user reads three lines: the first text, the detail, and "The
    // failure is in its library, project 7." A system library has id 0 and is shown by its name.
    // Without a detail the second line is left out.
    std::string shown = detail.empty() ? first : first + "\n" + detail;
    if (opened != &project)
        shown += "\nThe failure is in its library, project " + (project.id != 0 ? project.id_string : project.name) + ".";
    // True only when the start menu is itself the project that was opened. A library failing below
    // it counts too, because the main entry is what is looked at.
    bool start_menu = false;
    for (const auto& entry : projects)
        if (entry.second.is_main != 0 && entry.second.is_system != 0 && entry.second.name == start_menu_name)
            start_menu = true;
    if (start_menu) {
        // Another start would fail the same way.
        failed = 1;
        // The text is kept as well as shown, since show_error_screen() may find no world to show
        // it in.
        failure_text = shown;
        show_error_screen(shown);
        return Pass::ends;
    }
    {
        // What is stored here reaches the start menu by way of choose_next_project(): with
        // "next_project" gone it opens the start menu, and it passes "next_project_arg" on as
        // "arg". The lock ends with this block, before the restart is requested.
        game_basic::Game_basic_global_data& global = root()->get_global_data();
        std::lock_guard<system::Mutex> hold(global.mutex);
        global.value.removeMember("next_project");
        Json::Value arg(Json::objectValue);
        arg["error"] = shown;
        // The start menu names the project; its title is known once the description is read.
        arg["project"] = opened->id != 0 ? Json::Value(opened->id) : Json::Value(opened->name);
        // The conditional yields a copy, which the reference keeps alive. When the project fails
        // before its description is read there is no title, and the key is left out.
        const Json::Value& title = opened->project_json.isObject() ? opened->project_json["title"] : Json::Value();
        if (title.isString()) arg["title"] = title.asString();
        global.value["next_project_arg"] = arg;
    }
    request_restart();
    return Pass::ends;
}

template <class Scene>
bool Game_escape_subscene_game_player_template<Scene>::main_is_system() const {
    // With no main project in the table the answer is false, and a failing library then takes the
    // same way as a failing game.
    const Project_data* main = main_project();
    return main != nullptr && main->is_system != 0;
}

template <class Scene>
const typename Game_escape_subscene_game_player_template<Scene>::Project_data*
Game_escape_subscene_game_player_template<Scene>::main_project() const {
    for (const auto& entry : projects)
        if (entry.second.is_main != 0) return &entry.second;
    return nullptr;
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::note_failure(const Project_data& project,
                                                                     const std::string& text) {
    // emplace() keeps the first text of a name and drops later ones, so a library with three
    // broken codes reports the first of them. Nothing is logged here; callers log each failure
    // themselves.
    std::lock_guard<std::mutex> hold(failures_lock);
    failures.emplace(project.name, text);
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::fail_project_or_library(Project_data& project,
                                                                  const std::string& text,
                                                                  const std::string& detail,
                                                                  const std::string& headline) {
    // The start menu waits in its load for every library it asked for: a
    // failed one that failed the whole project would keep that wait forever.
    if (project.is_main != 0 || !main_is_system()) return fail_project(project, text, detail, headline);
    // Reached only for a library of a system project. Its state is set to running though nothing
    // of it was registered, because that is what publish_loading() counts as finished. The text is
    // noted first, so it can be found by the time loading is reported as over.
    Logger::log(Log_type::Error, text);
    note_failure(project, text);
    project.state = Project_state::running;
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::fail_download(Project_data& project, const std::string& what,
                                                        const std::string& name, const Job_handle& job) {
    // This text is logged in both cases below. When the file could not be stored, the user is
    // shown the "cannot be stored" headline instead, so that the service is not blamed.
    const std::string text = what + " download failed. " + name;
    std::string path;
    std::string reason;
    // Nothing failed on the way: what arrived found no room in the cache,
    // which the user can mend and the service cannot.
    if (job && job->first_status.load() < 0 && job->get_store_failure(path, reason))
        return fail_project_or_library(project, text,
                                       "The file arrived, but " + path + " cannot be written: " + reason + ".",
                                       what + " cannot be stored. " + name);
    // When the source knows no reason the detail is "", and the user sees only the line about the
    // failed download.
    return fail_project_or_library(project, text,
                                   project.source().download_failure(job, root()->get_settings().service_problem));
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::show_error_screen(const std::string& text) {
    Scene* scene = root();
    world::World_scene* world = scene->get_first_world();
    // Without a world there is nothing to put a label into; the failure has already been logged by
    // fail_project().
    if (world == nullptr) return;
    const uint32_t width = scene->get_virtual_screen_width();
    const uint32_t height = scene->get_virtual_screen_height();
    const int margin = 20;
    // The origin lies in the middle of the screen. For 800 x 450 the four values are -380, -205,
    // 760 and 410, which leaves 20 on each side. The sizes are cast to int before the minus sign,
    // since negating an unsigned value would wrap round.
    const graphics::Rect<int> rect(margin - static_cast<int>(width) / 2, -static_cast<int>(height) / 2 + margin,
                                   static_cast<int>(width) - 2 * margin, static_cast<int>(height) - 2 * margin);
    error_label = gui::GUI_behavior_label::create(world, scene->get_main_window(),
                                                  scene->get_first_object_generator(), rect,
                                                  boost::shared_ptr<world::World_object_behavior_base>());
    if (!error_label.is_available()) return;
    world->default_space->root->add_child(error_label);
    auto* label = dynamic_cast<gui::GUI_behavior_label*>(error_label->value.behavior.get());
    if (label == nullptr || label->loader == nullptr) return;
    // The text is in place before the redraw is asked for, so the redraw shows it.
    label->loader->text = "The start menu cannot start.\n" + text;
    label->redraw_requested = 1;
}

// ---- states 1 to 3: description and screen ----

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::set_directories(Project_data& p) {
    // Downloaded projects share one materials directory: material files are named by their service-wide id.
    const std::string own = p.base_path + (p.is_system != 0 ? p.system_path : p.cache_path) + "/" + p.projects_path +
                            "/" + p.name;
    // A system project keeps its materials below its own directory. For a downloaded one, say
    // project_42, the description and codes go below the cache's projects directory, but the
    // materials directory has no project name in it. name and is_system must be set before this
    // call.
    p.set_local_paths(own, p.is_system != 0 ? own + "/" + p.materials_path
                                            : p.base_path + p.cache_path + "/" + p.materials_path);
}

template <class Scene>
bool Game_escape_subscene_game_player_template<Scene>::is_project_cached(int32_t id) {
    if (id < 1) return false;
    // A record of its own that never enters the table: only the fields that the paths depend on
    // are filled in, with the values add_project() gives a downloaded project.
    Project_data project;
    project.id = id;
    project.id_string = std::to_string(id);
    project.name = "project_" + project.id_string;
    project.from_web = 1;
    set_directories(project);
    std::error_code error;
    // Asks for the description alone; codes and materials may still be absent. The overload with
    // an error code makes a file system error count as "not cached" instead of throwing.
    return std::filesystem::is_regular_file(project.source().description_path(project), error);
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::add_login_params(Download_info& info) {
    // The answer to a login may be written on the script worker meanwhile.
    const Game_basic_object_login::Credentials credentials =
        root()->template get_default_object<Game_basic_object_login>()->get_credentials();
    // Without a login the request goes out with its parameters unchanged.
    if (!credentials.held) return;
    info.params["user_id"] = credentials.user_id;
    info.params["token"] = credentials.token;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_1(Project_data& project) {
    // The local paths have to be in the record before the source is asked for the download, whose
    // target file lies below them.
    set_directories(project);
    Download_info info = project.source().description_download(project);
    if (project.source().sends_login()) add_login_params(info);
    Game_basic_object_download* download = root()->template get_default_object<Game_basic_object_download>();
    // The handle is kept so that the next state can judge this project by its own job, whatever
    // else is being downloaded.
    project.description_job = download->add_download_job({info});
    root()->restore_only_need();
    project.state = Project_state::description_download;
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_2(Project_data& project) {
    // This project's own download decides, not what failed before it.
    if (project.description_job && project.description_job->error_count.load() != 0)
        return fail_download(project, "project", project.is_main != 0 ? "" : project.name, project.description_job);
    // Only queued here; the text is read back by the same path in the next state, once the worker
    // has done the job.
    queue_local_read(project.source().description_path(project));
    root()->restore_only_need();
    project.state = Project_state::description_read;
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_3_1(Project_data& project) {
    // Has to be the path that check_loading_state_2() queued, because the pool finds its texts by
    // path.
    const std::string path = project.source().description_path(project);
    bool loaded = false;
    const std::string& text = local_text(path, &loaded);
    if (!loaded) return fail_project_or_library(project, "project json not found. " + path);
    // Bounded before the parse, whose tree takes many times the text, and
    // before a single file of the project is fetched.
    const system::Limits& limits = root()->get_limits();
    const std::string too_large = past_bound("project json too large. ", text.size(), " bytes", "description_bytes",
                                             limits.description_bytes, path);
    if (!too_large.empty()) return fail_project_or_library(project, too_large);
    Json::Value description;
    if (!Game_escape_project_json::parse(text, description))
        return fail_project_or_library(project, "project json broken. json " + path);
    // list_of() below would read a list of the wrong type as an empty one, so such a value is
    // reported here, by its key, before it could pass for a project without codes.
    const std::string key = project.source().broken_key(description);
    if (!key.empty()) return fail_project_or_library(project, "project json broken. " + key + " " + path);
    // Counted before any job is built from the lists. The materials are looked at only when the
    // codes are within their bound, so a description that breaks both limits is reported for its
    // codes.
    std::string too_many = past_bound("project json lists too many codes. ", list_of(description, "codes").size(), "",
                                      "description_codes", limits.description_codes, path);
    if (too_many.empty())
        too_many = past_bound("project json lists too many materials. ", list_of(description, "materials").size(), "",
                              "description_materials", limits.description_materials, path);
    if (!too_many.empty()) return fail_project_or_library(project, too_many);
    // Swapping moves the parsed tree into the record without copying it. Only a description that
    // passed all the checks above gets here.
    project.project_json.swap(description);
    // A library's title must not replace that of the opened game. A title that is missing or is
    // not a string becomes "".
    if (project.is_main != 0) {
        const Json::Value& read = project.project_json;
        const Json::Value title = read.isObject() ? read.get("title", Json::Value()) : Json::Value();
        root()->template get_default_object<Game_basic_object_data>()->project_title =
            title.isString() ? title.asString() : "";
    }
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_3_2(Project_data& project) {
    // The screen belongs to the opened game; a library's size is ignored.
    if (project.is_main == 0) return Pass::goes_on;
    uint32_t width = 0;
    uint32_t height = 0;
    bool fell_back = false;
    Game_escape_project_json::get_screen_size(project.project_json, width, height, fell_back);
    if (fell_back)
        Logger::log(Log_type::Warn, "project screen size out of 1..4096, 800 x 450 taken. " +
                                        project.source().description_path(project));
    // A square screen counts as portrait: 800 x 450 gives 2, while 450 x 800 and 450 x 450 give 1.
    const int32_t wanted = width > height ? 2 : 1;
    framework::Main_window_rotation& rotation = root()->get_rotation();
    // A change of rotation needs a new player. This project and its argument are put back into the
    // global data, so that choose_next_project() opens the same one again.
    if (rotation.value != wanted) {
        Logger::log(Log_type::Debug, wanted == 2 ? "window rotation landscape" : "window rotation portrait");
        {
            game_basic::Game_basic_global_data& global = root()->get_global_data();
            std::lock_guard<system::Mutex> hold(global.mutex);
            // Written in the two forms choose_next_project() understands: a number for a project
            // of the service, a name for a system project.
            global.value["next_project"] = project.id != 0 ? Json::Value(project.id) : Json::Value(project.name);
            global.value["next_project_arg"] = global.value.get("arg", Json::Value());
        }
        // Set before the restart. The next player then finds the wanted value here and goes on;
        // otherwise it would ask for a restart again and again.
        rotation.value = wanted;
        request_restart();
        return Pass::ends;
    }
    // Reached only with the right rotation, so the viewport is not set up for a window about to be
    // replaced.
    root()->set_viewport(width, height);
    // Without a window to fit the project still plays, letter-boxed.
    if (!root()->fit_window(width, height))
        Logger::log(Log_type::Error,
                    system::Logger_utility::debug_message(
                        (std::string("SDL_GetWMInfo fail. ") + framework::Main_window::get_error() + ". ").c_str(), source_path, 900));
    return Pass::goes_on;
}

// ---- states 3 to 5: codes, materials, entry script ----

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_3_3_1(Project_data& project,
                                                                    std::vector<Download_info>& list) {
    Scene* scene = root();
    if (project.is_main != 0) {
        // The basic script library is needed once, not per project, so only the main project asks
        // for it. An entry in by_name means that it was asked for before, and it is not queued a
        // second time.
        system::Resource_reader_text_pool& pool = scene->get_resource_text_reader_pool();
        if (pool.by_name.count(Game_basic_object_mruby_common::basic_library_path) == 0)
            scene->get_worker().add_job_to_queue(&*pool.get_item(Game_basic_object_mruby_common::basic_library_path));
    }
    const Json::Value& codes = list_of(project.project_json, "codes");
    for (Json::ArrayIndex i = 0; i < codes.size(); ++i) {
        list.push_back(project.source().code_download(project, codes[i]));
        // The parameters go into the entry just added to the list; the description itself never
        // holds the credentials.
        if (project.source().sends_login()) add_login_params(list.back());
    }
    // The codes' job of their own: a failed material must not stop the project.
    project.codes_job = scene->template get_default_object<Game_basic_object_download>()->add_download_job(list);
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_3_3_2(Project_data& project,
                                                                    std::vector<Download_info>& list) {
    const Json::Value& materials = list_of(project.project_json, "materials");
    for (Json::ArrayIndex i = 0; i < materials.size(); ++i) {
        const Game_escape_project_source::Material material = project.source().material(project, materials[i]);
        // check_loading_state_5_3() skips the same entries, so the resource tables name no
        // material that was never requested. The log gives the position in the description, since
        // such an entry has no usable file name.
        if (!material.usable) {
            Logger::log(Log_type::Warn, "material filetype skipped. materials[" + std::to_string(i) + "] " +
                                            project.source().description_path(project));
            continue;
        }
        list.push_back(material.download);
    }
    // The handle is not kept, because no later state asks how this job went: a project starts even
    // when a material could not be fetched.
    root()->template get_default_object<Game_basic_object_download>()->add_download_job(list);
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_4(Project_data& project) {
    const Json::Value& codes = list_of(project.project_json, "codes");
    // Whether the codes arrived is not asked here. The next state does that: by the job for the
    // main project, and file by file for a library.
    for (Json::ArrayIndex i = 0; i < codes.size(); ++i) queue_local_read(project.source().code_path(project, codes[i]));
    root()->restore_only_need();
    project.state = Project_state::code_reads;
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_5(Project_data& project) {
    const bool main = project.is_main != 0;
    // A library is not stopped by its job. Each of its codes counts by whether its local file
    // could be read, so a file that is already there still serves.
    if (main && project.codes_job && project.codes_job->error_count.load() != 0)
        return fail_download(project, "project code", project.name, project.codes_job);
    // Every code is checked before any is registered: a main project that
    // cannot start goes back whole.
    std::vector<Checked_code> checked;
    bool has_start = false;
    const Json::Value& codes = list_of(project.project_json, "codes");
    for (Json::ArrayIndex i = 0; i < codes.size(); ++i) {
        const std::string path = project.source().code_path(project, codes[i]);
        bool loaded = false;
        // The flag tells an empty file from one that was not read; both give an empty text.
        const std::string& text = local_text(path, &loaded);
        // The size that counts is that of the source the interpreter gets from read_code(), not
        // that of the file, which may hold more than the source.
        Checked_code code;
        std::string refused;
        if (!loaded || !project.source().read_code(codes[i], text, code.name, code.source))
            refused = "project code broken. " + path;
        else
            refused = code_past_bound(code.name, code.source.size(), root()->get_limits().code_bytes, path);
        // One refused code fails the main project as a whole. In a library it is left out and
        // noted, and the remaining codes are still registered.
        if (!refused.empty()) {
            if (main) return fail_project(project, refused);
            Logger::log(Log_type::Error, refused);
            note_failure(project, refused);
            continue;
        }
        // Goes by the name that read_code() gave, which is also the name the code is registered
        // and started under. The match is exact.
        if (code.name == "start.rb") has_start = true;
        code.id = project.source().code_id(codes[i]);
        checked.push_back(std::move(code));
    }
    // A library starts nothing of its own: played as the game it would
    // leave the user before a window that never shows anything.
    if (main && is_library(project.project_json))
        return fail_project(project, "project is a library: it has no game to start. " + project.name);
    // Comes after the library test, so that a library without a start.rb is called a library and
    // not a game that lacks its script.
    if (main && !has_start) return fail_project(project, "project has no start.rb. " + project.name);

    Scene* scene = root();
    scene->template get_default_object<Game_basic_object_resource_info>();
    scene->template get_default_object<Game_basic_object_mruby>();
    Game_basic_object_mruby_common* api = scene->template get_default_object<Game_basic_object_mruby_common>();
    // The start menu's part is set up before run_basic(), and the flag is cleared so that it
    // happens once. In any other API state the flag stays set for a project that gets here later.
    const int32_t api_state = api->get_api_state();
    if (api_state == 1) {
        if (start_menu_pending != 0) {
            api->init_start_menu();
            start_menu_pending = 0;
        }
        api->run_basic();
    }
    // Codes and materials are both in the tables before check_loading_state_5_5() starts the
    // script, which may ask for either from its first line.
    register_codes(project, checked);
    check_loading_state_5_3(project);
    scene->template get_default_object<game_basic::Game_basic_object_speak_window>();
    scene->template get_default_object<game_basic::Game_basic_object_sprite_pool>();
    project.state = Project_state::running;
    return check_loading_state_5_5(project);
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::register_codes(Project_data& project,
                                                                       const std::vector<Checked_code>& codes) {
    Scene* scene = root();
    Game_basic_object_mruby* host = scene->template get_default_object<Game_basic_object_mruby>();
    Game_basic_object_resource_info* tables = scene->template get_default_object<Game_basic_object_resource_info>();
    // Names as the project-id lookup reads them back: "<code id> <project id> :<name>",
    // "0 <system project> :<file>".
    const std::string key_project = project.source().code_key(project);
    for (const Checked_code& code : codes) {
        // For project key "5", code id 12 and name "door.rb" the key is "5 :door.rb" and the
        // interpreter knows the code as "12 5 :door.rb". The tables get the key without the code
        // id and the id beside it. check_loading_state_5_5() puts the longer name together again,
        // so both places must change together.
        const std::string key = key_project + " :" + code.name;
        host->add_code(std::to_string(code.id) + " " + key, code.source);
        tables->add_code(project.source().table_id(project), code.id, key, code.name);
    }
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_5_3(Project_data& project) {
    Game_basic_object_resource_info* tables = root()->template get_default_object<Game_basic_object_resource_info>();
    const Json::Value& materials = list_of(project.project_json, "materials");
    for (Json::ArrayIndex i = 0; i < materials.size(); ++i) {
        // Asks the source just as the download step did, so the path entered here is the one the
        // file was fetched to. Entries are made whether or not the download succeeded.
        const Game_escape_project_source::Material material = project.source().material(project, materials[i]);
        if (material.usable)
            tables->add_material(material.id, material.download.local_path, material.key, material.type);
    }
    return Pass::goes_on;
}

template <class Scene>
typename Game_escape_subscene_game_player_template<Scene>::Pass
Game_escape_subscene_game_player_template<Scene>::check_loading_state_5_5(Project_data& project) {
    // A library is only there to be used by others; its start.rb is not run even if it has one.
    // Any other project is started here, also when it was loaded beside the main one.
    if (is_library(project.project_json)) return Pass::goes_on;
    const std::string key = project.source().code_key(project) + " :start.rb";
    Scene* scene = root();
    Game_basic_object_resource_info* tables = scene->template get_default_object<Game_basic_object_resource_info>();
    // Built like the key in register_codes(). A project that is not the main one may have no
    // start.rb; it then stays loaded without being started.
    auto found = tables->codes.find(key);
    if (found == tables->codes.end()) return Pass::goes_on;
    scene->template get_default_object<Game_basic_object_mruby>()->run_code(found->second.code_id_text + " " + key);
    return Pass::goes_on;
}

// ---- local texts ----

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::queue_local_read(const std::string& path) {
    // Passes run while the background worker is idle, so no read of the path is queued now.
    root()->get_worker().add_job_to_queue(&*root()->get_local_text_reader_pool().get_item_to_read(path));
}

template <class Scene>
const std::string& Game_escape_subscene_game_player_template<Scene>::local_text(const std::string& path,
                                                                                 bool* loaded) {
    // Gives a reference into the pool, not a copy. For an unknown path it refers to the pool's own
    // empty text, since a reference to a local string would not outlive the call. Callers that
    // must tell "missing" from "empty" pass `loaded`.
    system::Local_file_reader_text_pool& pool = root()->get_local_text_reader_pool();
    auto found = pool.by_name.find(path);
    if (loaded != nullptr) *loaded = found != pool.by_name.end() && found->second->loaded != 0;
    return found != pool.by_name.end() ? found->second->text : pool.empty_text;
}

// ---- system resources ----

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::start_load_system_resource_add_download() {
    debug_print();
    // Has to come before the job, whose target file is built from local_datas_path.
    set_local_paths(base_path + system_path, base_path + system_path + "/" + materials_path);
    Download_info info;
    info.local_path = local_datas_path + "/data_list.txt";
    // The source is given without base_path, while the target lies below it. read_data_list()
    // builds its downloads the same way.
    info.source = system_path + "/" + datas_path + "/data_list.txt";
    root()->template get_default_object<Game_basic_object_download>()->add_download_job({info});
    root()->restore_only_need();
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::check_load_system_resource() {
    Scene* scene = root();
    // Until the list has been read both of these are the empty null value, so the loops below have
    // nothing to do.
    const Json::Value& materials = list_of(data_list, "materials");
    const Json::Value& codes = list_of(data_list, "codes");
    // One state per pass, so six passes lead from data_list_copy to done. Each state relies on
    // jobs queued by the one before it being finished.
    switch (system_state) {
        case System_state::data_list_copy:
            queue_local_read(local_datas_path + "/data_list.txt");
            scene->restore_only_need();
            system_state = System_state::data_list_read;
            break;
        case System_state::data_list_read:
            read_data_list();
            system_state = System_state::downloads;
            break;
        case System_state::downloads: {
            Game_basic_object_resource_info* tables =
                scene->template get_default_object<Game_basic_object_resource_info>();
            // asString() needs no test here, because read_data_list() kept only entries whose
            // fields are strings. System materials all get id 0 and are told apart by key: the
            // name "cursor" becomes "system:cursor".
            for (Json::ArrayIndex i = 0; i < materials.size(); ++i)
                tables->add_material(0, local_images_path + "/" + materials[i]["image_url"].asString(),
                                     "system:" + materials[i]["name"].asString(), materials[i]["filetype"].asString());
            // Queued a pass after the downloads of these files, and by the same paths that
            // register_system_codes() uses to fetch the texts.
            for (Json::ArrayIndex i = 0; i < codes.size(); ++i)
                queue_local_read(local_codes_path + "/" + codes[i]["name"].asString());
            system_state = System_state::code_reads;
            break;
        }
        // This state and the next queue nothing. They let two passes go by between queueing the
        // reads and using their texts.
        case System_state::code_reads:
            system_state = System_state::code_reads_settled;
            break;
        case System_state::code_reads_settled:
            system_state = System_state::registration;
            break;
        case System_state::registration:
            register_system_codes();
            system_state = System_state::done;
            break;
        case System_state::done:
            break;
    }
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::read_data_list() {
    // A file that was not read gives an empty text, which is no JSON object, so it is logged as
    // broken like a damaged one. Loading then goes on with two empty lists.
    const std::string& text = local_text(local_datas_path + "/data_list.txt");
    Json::Value parsed;
    if (!Game_escape_project_json::parse(text, parsed) || !parsed.isObject()) {
        Logger::log(Log_type::Error, "data_list.txt broken. " + local_datas_path + "/data_list.txt");
        parsed = Json::Value();
    }
    // Entries of the wrong shape are dropped here, so later states take them as they are.
    Json::Value checked(Json::objectValue);
    const char* keys[] = {"materials", "codes"};
    for (const char* key : keys) {
        checked[key] = Json::Value(Json::arrayValue);
        const Json::Value& list = list_of(parsed, key);
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& entry = list[i];
            const bool material = std::string(key) == "materials";
            // The object test comes first, as the lookups by key need it. A code needs only a
            // name, a material also its image_url and filetype: {"name": "a"} is kept among the
            // codes but skipped among the materials.
            const bool fits = entry.isObject() && entry["name"].isString() &&
                              (!material || (entry["image_url"].isString() && entry["filetype"].isString()));
            if (fits)
                checked[key].append(entry);
            else
                Logger::log(Log_type::Warn,
                            std::string("data_list.txt ") + key + "[" + std::to_string(i) + "] skipped");
        }
    }
    // From here on data_list is an object that holds both arrays, even when nothing usable was
    // found.
    data_list.swap(checked);
    std::vector<Download_info> list;
    for (Json::ArrayIndex i = 0; i < list_of(data_list, "materials").size(); ++i) {
        const std::string image = data_list["materials"][i]["image_url"].asString();
        Download_info info;
        info.local_path = local_images_path + "/" + image;
        // The image lies below the materials directory's images directory in the source, and
        // directly in local_images_path at the target. Images and codes go into one job.
        info.source = system_path + "/" + materials_path + "/" + images_path + "/" + image;
        list.push_back(info);
    }
    for (Json::ArrayIndex i = 0; i < list_of(data_list, "codes").size(); ++i) {
        const std::string name = data_list["codes"][i]["name"].asString();
        Download_info info;
        info.local_path = local_codes_path + "/" + name;
        info.source = system_path + "/" + codes_path + "/" + name;
        list.push_back(info);
    }
    root()->template get_default_object<Game_basic_object_download>()->add_download_job(list);
    root()->restore_only_need();
}

template <class Scene>
void Game_escape_subscene_game_player_template<Scene>::register_system_codes() {
    // The host and the API root come up together: the API root's
    // definitions need a script worker without a job.
    Game_basic_object_mruby* host = root()->template get_default_object<Game_basic_object_mruby>();
    root()->template get_default_object<Game_basic_object_mruby_common>();
    Game_basic_object_resource_info* tables = root()->template get_default_object<Game_basic_object_resource_info>();
    const Json::Value& codes = list_of(data_list, "codes");
    for (Json::ArrayIndex i = 0; i < codes.size(); ++i) {
        const std::string name = codes[i]["name"].asString();
        const std::string path = local_codes_path + "/" + name;
        const std::string& text = local_text(path);
        // The name is given with its "system:" prefix, so the message cannot be mistaken for one
        // about a project's own code of the same name.
        const std::string refused =
            code_past_bound("system:" + name, text.size(), root()->get_limits().code_bytes, path);
        // Every project plays with the system codes: the one that opened fails.
        if (!refused.empty() && main_project() != nullptr) {
            // The returned Pass is dropped: run_pass() is already past its projects and acts on a
            // requested restart at its end. The break leaves the remaining system codes
            // unregistered, since this project will not play.
            fail_project(*main_project(), refused);
            break;
        }
        // Here the interpreter's name and the table key are the same, without a code id in front.
        // Project keys are built with " :" and cannot collide with the "system:" prefix.
        host->add_code("system:" + name, text);
        tables->add_code(0, 0, "system:" + name, name);
    }
}

// The member definitions are in this source file and not in the header, so they exist only for the
// scene types instantiated here. Using the template with another scene class needs a line like
// this for it.
template class Game_escape_subscene_game_player_template<Game_escape_root_scene>;

}  // namespace zlt::game_escape
