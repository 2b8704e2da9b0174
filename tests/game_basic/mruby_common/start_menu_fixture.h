#pragma once
// The start menu's side of a project: the script fixture with the "http",
// "login", "download" and "speak_window" objects as the project player sets
// them up, a scripted service on 127.0.0.1 behind them, the start-menu
// services defined and the player's loading_step played by the root scene.
#include <json/json.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game_basic/mruby_common/script_fixture.h"
#include "game_basic/network/game_basic_object_download.h"
#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/network/game_basic_object_login.h"
#include "game_basic/speak/game_basic_object_speak_window.h"
#include "gui/support/gui_fixture.h"
#include "network/http_boost_asio.h"
#include "network/support/test_http_server.h"

namespace zlt::test {

class Start_menu_fixture : public Script_fixture {
protected:
    using Http = game_basic::Game_basic_object_http;
    using Login = game_basic::Game_basic_object_login;
    using Download = game_basic::Game_basic_object_download;
    using Speak_window = game_basic::Game_basic_object_speak_window;

    // Its textures keep what is uploaded to them; HTTP runs over Asio as in
    // the player. While the background worker is busy the root scene steps
    // no object: the player delivers HTTP results on the main thread and
    // steps the HTTP and download objects itself.
    class Root : public Test_root_scene {
    public:
        Root() {
            textures.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
            renderer = &textures;
            set_http_service_maker([] { return std::make_unique<network::HTTP_boost_asio>(); });
        }
        // The worker's jobs may point into this renderer's registry.
        ~Root() override { clear(); }
        void loading_step() override {
            Test_root_scene::loading_step();
            if (auto* http = static_cast<Http*>(find_object("http"))) {
                http->process_response();
                http->step();
            }
            if (auto* download = find_object("download")) download->step();
        }
        Texture_renderer textures;
    };

    std::unique_ptr<Test_root_scene> make_root() override { return std::make_unique<Root>(); }

    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (work_dir() + "/config").c_str(), 1);
        Script_fixture::SetUp();
        http = root->get_default_object<Http>();
        login = root->get_default_object<Login>();
        login->http = http;
        login->base_url = server.url("");
        login->root_directory = "";
        login->system_directory = "system";
        login->login_file_path = "system/login/login.json";
        download = root->get_default_object<Download>();
        download->http = http;
        // Built before the script thread first steps the script world.
        speak_window = root->get_default_object<Speak_window>();
        {
            auto& global = root->get_global_data();
            std::lock_guard<system::Mutex> hold(global.mutex);
            global.value["base_url"] = server.url("");
            global.value["thumbnail_base"] = "cache/thumbnail";
        }
        // The game object is the game component's; the start menu needs one.
        // Queued, not run: no frame may come before the library.
        queue("$game = (ZoltaCommonTable[:game_value] ||= ZoltaCommonGame.new)");
        ASSERT_TRUE(api->init_start_menu());
        load_library();
        ASSERT_TRUE(drain());
        ASSERT_EQ(query("$game.class"), "ZoltaCommonGame");
        // Shorthands for the services the game object keeps in instance
        // variables.
        ASSERT_TRUE(run("class ZoltaCommonGame\n def zlt_http; @http; end\n def zlt_login; @login; end\n"
                        " def zlt_config; @config; end\nend"));
    }

    void TearDown() override {
        holding.store(false);
        Script_fixture::TearDown();
    }

    // The service's answer to every request for `path` (the query left out).
    void answer(const std::string& path, const std::string& response) {
        std::lock_guard<std::mutex> hold(lock);
        answers[path] = response;
    }

    static std::string http_ok(const std::string& body, const std::string& type = "application/json") {
        return "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }

    // Frames until the Ruby expression is true; false when it never is.
    bool wait_true(const std::string& expression, int tries = 500) {
        for (int i = 0; i < tries; ++i) {
            if (query(expression) == "true") return true;
            frames(2);
        }
        return false;
    }

    // The request lines the service has received ("GET /path?query HTTP/1.0").
    std::vector<std::string> request_lines() {
        std::vector<std::string> lines;
        for (const std::string& request : server.requests()) lines.push_back(request.substr(0, request.find("\r\n")));
        return lines;
    }

    std::mutex lock;
    std::map<std::string, std::string> answers;
    // "/held" is answered with "held" once this is false.
    std::atomic<bool> holding{true};
    Test_http_server server{[this](const std::string& request) {
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find_first_of("? ", start) - start);
        while (path == "/held" && holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (path == "/held") return reply({http_ok("held")});
        std::lock_guard<std::mutex> hold(lock);
        auto found = answers.find(path);
        return reply({found != answers.end() ? found->second
                                             : std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")});
    }};
    Http* http = nullptr;
    Login* login = nullptr;
    Download* download = nullptr;
    Speak_window* speak_window = nullptr;
};

}  // namespace zlt::test
