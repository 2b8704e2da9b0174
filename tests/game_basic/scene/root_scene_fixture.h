#pragma once
// A root scene on a device-less renderer with a clock of its own, a sub-scene
// that records what the root scene asks of it, and runtime objects that
// record their calls.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_basic/game_basic_command_base_template.h"
#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_subscene_base_template.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "renderer/renderer_base.h"
#include "support/test_support.h"
#include "system/logger.h"

namespace zlt::test {

using game_basic::Game_basic_root_scene;

// Everything that happens, in order, as short words.
inline std::vector<std::string>& trace() {
    static std::vector<std::string> lines;
    return lines;
}

inline bool traced(const std::string& word) {
    for (const std::string& line : trace())
        if (line == word) return true;
    return false;
}

inline size_t trace_count(const std::string& word) {
    size_t n = 0;
    for (const std::string& line : trace())
        if (line == word) ++n;
    return n;
}

inline std::string log_text() {
    system::Logger::flush();
    return read_file("Log.txt");
}

class Recording_subscene : public game_basic::Game_basic_subscene_base {
public:
    explicit Recording_subscene(std::string name = "sub") : name(std::move(name)) {}
    ~Recording_subscene() override { trace().push_back(name + ".delete"); }
    void init() override { trace().push_back(name + ".init"); }
    void step() override { trace().push_back(name + ".step"); }
    void loading_step() override { trace().push_back(name + ".loading_step"); }
    void init_end() override {
        trace().push_back(name + ".init_end");
        if (on_init_end) on_init_end();
    }
    bool is_loading() override { return loading.load() != 0; }
    void start_project_loading() override { trace().push_back(name + ".start_project_loading"); }
    void touch_down(framework::Event_touch&) override { trace().push_back(name + ".touch_down"); }
    void touch_move(framework::Event_touch&) override { trace().push_back(name + ".touch_move"); }
    void touch_up(framework::Event_touch&) override { trace().push_back(name + ".touch_up"); }
    void key_down(framework::Event_keyboard&) override { trace().push_back(name + ".key_down"); }
    void key_up(framework::Event_keyboard&) override { trace().push_back(name + ".key_up"); }
    void window_resize(int w, int h) override {
        trace().push_back(name + ".window_resize " + std::to_string(w) + " " + std::to_string(h));
    }

    std::string name;
    std::atomic<int> loading{0};
    std::function<void()> on_init_end;
};

// A renderer without a device that keeps what the scene asks of its presents.
class Test_renderer : public renderer::Renderer_base {
public:
    void set_frames_droppable(bool on) override { droppable = on; }
    bool droppable = false;
};

// Builds a Recording_subscene for every name, as the player's root scene does.
class Test_root_scene : public Game_basic_root_scene {
public:
    Test_root_scene(uint32_t width = 800, uint32_t height = 480) {
        base_renderer.set_screen_size(renderer::Renderer_base::Screen_size(width, height));
        renderer = &base_renderer;
    }
    // The worker's jobs may point into the renderer's registry: drain first.
    ~Test_root_scene() override { clear(); }

    void change_subscene_from_name(const std::string& name) override {
        trace().push_back("change " + name);
        if (keep_scene_on_change) return;
        reset();
        auto* made = new Recording_subscene(name);
        last_subscene = made;
        set_subscene(made);
        made->init();
        if (start_loading_on_change) start_loading_phase();
    }

    uint32_t get_ticks() override { return ticks; }

    Recording_subscene* last_subscene = nullptr;
    bool start_loading_on_change = false;
    // Only records the change: what the scene holds (a script host) stays.
    bool keep_scene_on_change = false;
    // The script thread reads it (wait_time) while the test thread steps.
    std::atomic<uint32_t> ticks{0};
    Test_renderer base_renderer;
};

// A runtime object that records its calls as "<name>.<call>".
template <const char* Name>
class Recording_object : public game_basic::Game_basic_object_base {
public:
    static const char* get_default_name() { return Name; }
    bool init() override {
        trace().push_back(std::string(Name) + ".init");
        return init_result;
    }
    void stop() override { trace().push_back(std::string(Name) + ".stop"); }
    void step() override { trace().push_back(std::string(Name) + ".step"); }
    void sync() override { trace().push_back(std::string(Name) + ".sync"); }
    bool init_result = true;
};

// A command that records its runs and reports done from a list of answers
// (the last answer repeats).
class Recording_command : public game_basic::Game_basic_command_base {
public:
    explicit Recording_command(std::string name, std::vector<bool> answers = {true})
        : name(std::move(name)), answers(std::move(answers)) {}
    bool run() override {
        trace().push_back(name);
        const bool answer = answers[runs < answers.size() ? runs : answers.size() - 1];
        ++runs;
        if (action) action();
        return answer;
    }
    std::string name;
    std::vector<bool> answers;
    size_t runs = 0;
    std::function<void()> action;
};

// A job that holds the worker until it is opened.
class Gate_job : public system::Worker_job_base {
public:
    int on_execute(Worker_thread&) override {
        while (open.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    int on_end() override {
        ended.store(1);
        return 0;
    }
    std::atomic<int> open{0};
    std::atomic<int> ended{0};
};

template <class Condition>
bool wait_for(Condition condition, int seconds = 20) {
    for (int i = 0; i < seconds * 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

}  // namespace zlt::test
