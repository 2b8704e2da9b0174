#pragma once
// One real root scene with its script host, API root and the basic library,
// stepped by the benchmark's thread as the main thread: what the script
// API's benchmarks run on.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "renderer/renderer_base.h"

namespace zlt::bench {

class Bench_root_scene : public game_basic::Game_basic_root_scene {
public:
    Bench_root_scene() {
        base_renderer.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
        renderer = &base_renderer;
    }
    ~Bench_root_scene() override { clear(); }
    void change_subscene_from_name(const std::string&) override { reset(); }
    renderer::Renderer_base base_renderer;
};

struct Script_bench {
    using Host = game_basic::Game_basic_object_mruby;

    Bench_root_scene root;
    Host* host = nullptr;

    // The first step makes the host with `limits`; then the basic library runs.
    void start(const system::Limits& limits = system::Limits()) {
        root.set_limits(limits);
        frame();
        host = root.get_default_object<Host>();
        auto* api = root.get_default_object<game_basic::Game_basic_object_mruby_common>();
        auto reader = root.get_resource_text_reader_pool().get_item(api->basic_library_path);
        std::ifstream in(std::string(ZLT_SOURCE_DIR) + "/resources/" + api->basic_library_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        reader->text = text.str();
        api->run_basic();
    }

    void frame() { root.step(); }
    void frames_until(const std::function<bool()>& done) {
        while (!done()) frame();
    }
    // Runs a code to its end.
    void run(const std::string& text) {
        static int counter = 0;
        const std::string name = "bench_" + std::to_string(++counter);
        host->add_code(name, text);
        host->run_code(name);
        auto ended = std::make_shared<int>(0);
        host->add_callback([ended] { *ended = 1; });
        frames_until([ended] { return *ended != 0; });
    }
    void print_errors() const {
        if (!host->get_error_text().empty()) std::printf("script errors: %s\n", host->get_error_text().c_str());
    }
};

// The run's working directory, a new temporary one, removed at the end.
class Temporary_directory {
public:
    explicit Temporary_directory(const std::string& prefix)
        : path(std::filesystem::temp_directory_path().string() + "/" + prefix + "_XXXXXX") {
        ok = mkdtemp(path.data()) != nullptr && chdir(path.c_str()) == 0;
        if (!ok) std::perror("temporary directory");
    }
    ~Temporary_directory() {
        if (!ok) return;
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    bool ok = false;
};

}  // namespace zlt::bench
