#pragma once
// The real script side of a project on a device-less root scene: the script
// host with its worker, the API root, the basic script library from the
// resources, and frames stepped by the test thread, which plays the main
// thread.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "mruby/mruby_wrapper.h"
#include "support/test_support.h"

namespace zlt::test {

class Script_fixture : public testing::Test {
protected:
    using Host = game_basic::Game_basic_object_mruby;
    using Api = game_basic::Game_basic_object_mruby_common;

    void SetUp() override {
        root = std::make_unique<Test_root_scene>(screen_width, screen_height);
        root->step();
        host = root->get_default_object<Host>();
        api = root->get_default_object<Api>();
        ASSERT_EQ(api->api_state, 1);
    }

    void TearDown() override { root.reset(); }

    // Reads the packaged library into the resource pool, as the player's
    // loading does, and queues it.
    void load_library() {
        auto reader = root->get_resource_text_reader_pool().get_item(Api::basic_library_path);
        reader->text = read_file(source_dir() + "/resources/" + Api::basic_library_path);
        api->run_basic();
    }

    // Registers and queues a code; frames flow until the run has ended (a
    // call-back queued behind it ran). False when it did not end in time.
    bool run(const std::string& text, const std::string& name = "") {
        const std::string code_name = name.empty() ? "test_" + std::to_string(++code_counter) + ".rb" : name;
        host->add_code(code_name, text);
        host->run_code(code_name);
        return drain();
    }

    // Frames until every job queued so far has run.
    bool drain(int max_frames = 20000) {
        auto done = std::make_shared<std::atomic<int>>(0);
        host->add_callback([done] { done->store(1); });
        return frames_until([done] { return done->load() != 0; }, max_frames);
    }

    // One main-thread frame.
    void frame() {
        root->ticks += 16;
        root->step();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    template <class Condition>
    bool frames_until(Condition condition, int max_frames = 20000) {
        for (int i = 0; i < max_frames; ++i) {
            if (condition()) return true;
            frame();
        }
        return condition();
    }

    // `expression` evaluated on the script thread, as its inspect text, or
    // "raised <class>: <message>".
    std::string query(const std::string& expression) {
        const bool ran = run("$zlt_query = begin\n(" + expression +
                             ").inspect\nrescue Exception => e\n\"raised #{e.class}: #{e.message}\"\nend\n");
        if (!ran) return "(did not end)";
        return read_global("$zlt_query");
    }

    // A global's String value read on the script thread.
    std::string read_global(const std::string& name) {
        auto text = std::make_shared<std::string>();
        auto done = std::make_shared<std::atomic<int>>(0);
        Host* script_host = host;
        host->add_callback([script_host, name, text, done] {
            mrb_state* mrb = script_host->get_mrb();
            mrb_value value = mrb_gv_get(mrb, mrb_intern_cstr(mrb, name.c_str()));
            if (mrb_string_p(value)) text->assign(RSTRING_PTR(value), static_cast<size_t>(RSTRING_LEN(value)));
            done->store(1);
        });
        if (!frames_until([done] { return done->load() != 0; })) return "(did not end)";
        return *text;
    }

    // The window's size; a fixture may change it before SetUp.
    uint32_t screen_width = 800;
    uint32_t screen_height = 480;
    std::unique_ptr<Test_root_scene> root;
    Host* host = nullptr;
    Api* api = nullptr;
    int code_counter = 0;
};

}  // namespace zlt::test
