#pragma once
// The real player on a device-less root scene: the player's root scene with
// its project player, runtime objects and script host, packaged resources of
// the test's own below ./resources (shaders and the basic script library
// from the tree), and the fixture service serving a tree of the test's.
// Frames are stepped by the test thread, which plays the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/network/game_basic_object_download.h"
#include "game_escape/game_escape_backends.h"
#include "game_escape/game_escape_root_scene.h"
#include "game_escape/sub_scene/game_escape_subscene_game_player_template.h"
#include "game_escape/support/service_process.h"
#include "renderer/renderer_base.h"
#include "support/test_support.h"
#include "system/logger.h"

namespace zlt::test {

using Player = game_escape::Game_escape_subscene_game_player;

// The window is a renderer without a device; fits are recorded. HTTP is
// the player's own.
class Player_root_scene : public game_escape::Game_escape_root_scene {
public:
    Player_root_scene() {
        base_renderer.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
        renderer = &base_renderer;
        set_http_service_maker(&game_escape::Game_escape_backends::make_http_service);
        set_pending_subscene_name("game_play");
        // As the program does at start-up: the conf the test wrote.
        set_settings(game_escape::Game_escape_settings::load());
    }
    ~Player_root_scene() override { clear(); }

    bool fit_window(uint32_t width, uint32_t height) override {
        fits.push_back(std::to_string(width) + "x" + std::to_string(height));
        return true;
    }
    void change_subscene_from_name(const std::string& name) override {
        ++changes;
        game_escape::Game_escape_root_scene::change_subscene_from_name(name);
    }
    uint32_t get_ticks() override { return ticks; }

    renderer::Renderer_base base_renderer;
    std::vector<std::string> fits;
    int changes = 0;
    uint32_t ticks = 0;
};

inline std::string log_text() {
    system::Logger::flush();
    return read_file("Log.txt");
}

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Player_fixture : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories("resources");
        for (const char* part : {"shaders", "zolta_mruby"})
            if (!std::filesystem::exists(std::string("resources/") + part))
                std::filesystem::create_directory_symlink(source_dir() + "/resources/" + part,
                                                      std::string("resources/") + part);
        write_data_list("{\"materials\": [], \"codes\": []}");
        write_system_project("start_menu", R"({"screen": {"width": 800, "height": 450}, "codes": ["start.rb"]})",
                             {{"start.rb", "$menu = 1\n"}});
        service = std::make_unique<Service_process>(work_dir() + "/service");
        std::filesystem::create_directories("service");
        ASSERT_TRUE(service->start());
        write_conf("{\"base_url\": \"" + service->base() + "\"}");
        root = std::make_unique<Player_root_scene>();
    }

    void TearDown() override {
        root.reset();
        service.reset();
    }

    // ---- the packaged resources ----
    void write_conf(const std::string& text) { write_file("resources/conf/conf.json", text); }
    void write_data_list(const std::string& text) { write_file("resources/system/datas/data_list.txt", text); }
    void write_system_project(const std::string& name, const std::string& description,
                              const std::vector<std::pair<std::string, std::string>>& codes) {
        const std::string dir = "resources/system/projects/" + name;
        write_file(dir + "/datas/game_init.txt", description);
        for (const auto& code : codes) write_file(dir + "/codes/" + code.first, code.second);
    }

    // ---- the service's tree ----
    void serve(const std::string& path, const std::string& text) { write_file("service/" + path, text); }
    void serve_code(int project, int code, const std::string& name, const std::string& source) {
        write_file("service/api/projects/" + std::to_string(project) + "/codes/" + std::to_string(code) + "/" + name,
                   source);
    }

    // ---- frames ----
    // One frame, paced as a present paces the player's (the workers get their turn).
    void frame() {
        root->ticks += 16;
        root->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    template <class Condition>
    bool frames_until(Condition condition, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            frame();
        }
        return condition();
    }
    // Frames until the player loaded everything and no loading phase runs.
    bool run_until_loaded() {
        return frames_until(
            [this] { return player() != nullptr && !player()->is_project_loading() && !root->is_loading(); });
    }

    Player* player() { return dynamic_cast<Player*>(root->get_subscene()); }
    Player::Project_data* project(const std::string& name) {
        Player* current = player();
        if (current == nullptr) return nullptr;
        auto found = current->projects.find(name);
        return found != current->projects.end() ? &found->second : nullptr;
    }
    void set_global(const std::string& key, const Json::Value& value) {
        std::lock_guard<system::Mutex> hold(root->get_global_data().mutex);
        root->get_global_data().value[key] = value;
    }
    Json::Value global(const std::string& key) {
        std::lock_guard<system::Mutex> hold(root->get_global_data().mutex);
        return root->get_global_data().value.get(key, Json::Value());
    }
    // The codes registered with the script host, by name.
    std::vector<std::string> host_codes() {
        std::vector<std::string> names;
        auto* host = static_cast<game_basic::Game_basic_object_mruby*>(root->find_object("mruby"));
        return host != nullptr ? host->get_code_names() : names;
    }
    game_basic::Game_basic_object_resource_info* tables() {
        return static_cast<game_basic::Game_basic_object_resource_info*>(root->find_object("resource_info"));
    }
    // A project given by id is played next (as a project switch leaves it).
    void play_next(const Json::Value& next, const Json::Value& arg = Json::Value()) {
        set_global("next_project", next);
        if (!arg.isNull()) set_global("next_project_arg", arg);
    }
    std::string error_arg() {
        const Json::Value arg = global("arg");
        return arg.isObject() && arg["error"].isString() ? arg["error"].asString() : "";
    }

    std::unique_ptr<Service_process> service;
    std::unique_ptr<Player_root_scene> root;
};

}  // namespace zlt::test
