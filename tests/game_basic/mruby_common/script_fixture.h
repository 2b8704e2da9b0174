#pragma once
// The real script side of a project on a device-less root scene: the script
// host with its worker, the API root, the basic script library from the
// resources, and frames stepped by the test thread, which plays the main
// thread.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/compile.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "mruby/mruby_stop_flag.h"
#include "mruby/mruby_wrapper.h"
#include "support/test_support.h"
#include "system/limits.h"

namespace zlt::test {

class Script_fixture : public testing::Test {
protected:
    using Host = game_basic::Game_basic_object_mruby;
    using Api = game_basic::Game_basic_object_mruby_common;
    using State = game_basic::Game_basic_mruby_common_state;

    // A fixture that plays more of the player builds its own root scene.
    virtual std::unique_ptr<Test_root_scene> make_root() {
        return std::make_unique<Test_root_scene>(screen_width, screen_height);
    }

    void SetUp() override {
        root = make_root();
        root->set_limits(limits);
        // A script error asks for the start menu: the host must outlive it here.
        root->keep_scene_on_change = true;
        before_first_step();
        root->step();
        host = root->get_default_object<Host>();
        api = root->get_default_object<Api>();
        stepped = false;
        ASSERT_EQ(api->get_api_state(), 1);
    }

    void TearDown() override { root.reset(); }

    // The bounds the root scene is set up with; a fixture sets them before SetUp.
    system::Limits limits;

    // A fixture with a real window gives the root scene its renderer here.
    virtual void before_first_step() {}

    // Reads the packaged library into the resource pool, as the player's
    // loading does, and queues it. As in the player, it goes in with the
    // API, before any script frame: a frame between would find the API's
    // fiber scheduler without the library's methods and report a script
    // error of its own ("undefined method 'step'"), a frame job queued by an
    // earlier frame even after this call.
    void load_library() {
        if (stepped) ADD_FAILURE() << "the library is queued after frames: queue it before the first frame";
        auto reader = root->get_resource_text_reader_pool().get_item(Api::basic_library_path);
        reader->text = read_file(source_dir() + "/resources/" + Api::basic_library_path);
        api->run_basic();
    }

    // Registers and queues a code; frames flow until the run has ended (a
    // call-back queued behind it ran). False when it did not end in time.
    bool run(const std::string& text, const std::string& name = "") {
        queue(text, name);
        return drain();
    }
    // The same without frames: the code runs once frames flow.
    void queue(const std::string& text, const std::string& name = "") {
        const std::string code_name = name.empty() ? "test_" + std::to_string(++code_counter) + ".rb" : name;
        host->add_code(code_name, text);
        host->run_code(code_name);
    }

    // Frames until every job queued so far has run.
    bool drain(int max_frames = 20000) {
        auto done = std::make_shared<std::atomic<int>>(0);
        host->add_callback([done] { done->store(1); });
        return frames_until([done] { return done->load() != 0; }, max_frames);
    }

    // One main-thread frame. While the background worker is busy a frame
    // only shows the loading screen; the real loop's present paces it.
    void frame() {
        if (!root->get_worker().is_idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stepped = true;
        root->ticks += 16;
        root->step();
        settle();
    }
    // The sync lets the script worker run its next frame while the main
    // thread goes on; the test thread reads engine state between frames, so
    // it waits until that frame is handed over (the worker then waits, as in
    // a sync). Blocked scripts wait for frames inside the job's frame without
    // handing one over until the next step asks: 50 ms, then it goes on.
    void settle() {
        game_basic::Game_basic_frame_handover& handover = root->get_frame_handover();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while ((handover.is_job_frame_running() || handover.frame_job_finishing()) &&
               std::chrono::steady_clock::now() < give_up)
            if (handover.wait_frame_ready(true, std::chrono::milliseconds(1))) return;
    }
    // Runs `read` on the test thread while a job holds the script worker
    // between frames, where the script side is what the last sync took; the
    // worker then goes on. False when the job did not start in time.
    template <class Read>
    bool between_frames(Read read) {
        auto entered = std::make_shared<std::atomic<int>>(0);
        auto open = std::make_shared<std::atomic<int>>(0);
        host->add_callback([entered, open] {
            entered->store(1);
            while (open->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        const bool held = frames_until([entered] { return entered->load() != 0; });
        if (held) read();
        open->store(1);
        return held && drain();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    // Main-thread frames until the script thread has run `count` frames of
    // its own (none run while a load keeps the background worker busy).
    bool script_frames(int count) {
        const uint64_t target = host->get_frame_count() + static_cast<uint64_t>(count);
        return frames_until([this, target] { return host->get_frame_count() >= target; });
    }
    template <class Condition>
    bool frames_until(Condition condition, int max_frames = 20000) {
        for (int i = 0; i < max_frames; ++i) {
            if (condition()) return true;
            frame();
        }
        return condition();
    }
    // Frames until `condition` holds, for at most `seconds`: a frame count is
    // no bound where frames come as fast as a loaded machine's scripts allow.
    template <class Condition>
    bool frames_within(Condition condition, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return condition();
            frame();
        }
        return true;
    }

    // `expression` evaluated on the script thread, as its inspect text, or
    // "raised <class>: <message>".
    std::string query(const std::string& expression) {
        const bool ran = run("$zlt_query = begin\n(" + expression +
                             ").inspect\nrescue Exception => e\n\"raised #{e.class}: #{e.message}\"\nend\n");
        if (!ran) return "(did not end)";
        return read_global("$zlt_query");
    }

    // `expression` evaluated inside the next script frame (also while a
    // script blocks the worker), as its inspect text.
    std::string frame_query(const std::string& expression) {
        auto text = std::make_shared<std::string>();
        auto done = std::make_shared<std::atomic<int>>(0);
        Host* script_host = host;
        const std::string code = "begin\n(" + expression + ").inspect\nrescue Exception => e\n\"raised #{e.class}: #{e.message}\"\nend";
        host->add_frame_function([script_host, code, text, done] {
            mrb_state* mrb = script_host->get_mrb();
            mrb_value value = mrb_load_string(mrb, code.c_str());
            if (mrb_string_p(value)) text->assign(RSTRING_PTR(value), static_cast<size_t>(RSTRING_LEN(value)));
            mrb->exc = nullptr;
            done->store(1);
        });
        if (!frames_until([done] { return done->load() != 0; })) return "(did not end)";
        return *text;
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

    // What `method` answers once the interpreter's stop flag is up, sent to
    // the value of `receiver` with the elements of `arguments` (both
    // evaluated before): "receiver", "nil" or the answer's class. The host
    // is stopping afterwards.
    std::string answer_while_stopping(const std::string& receiver, const std::string& method,
                                      const std::string& arguments = "[]") {
        if (!run("$zlt_receiver = (" + receiver + ")\n$zlt_arguments = (" + arguments + ")")) return "(did not end)";
        auto answer = std::make_shared<std::string>("(raised)");
        auto done = std::make_shared<std::atomic<int>>(0);
        Host* script_host = host;
        host->add_callback([script_host, method, answer, done] {
            struct Mark {
                std::shared_ptr<std::atomic<int>> done;
                ~Mark() { done->store(1); }
            } mark{done};
            mrb_state* mrb = script_host->get_mrb();
            mrb_value self = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$zlt_receiver"));
            mrb_value arguments = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$zlt_arguments"));
            mruby::Mruby_stop_flag::set(mrb);
            mrb_value result = mrb_funcall_argv(mrb, self, mrb_intern_cstr(mrb, method.c_str()),
                                                RARRAY_LEN(arguments), RARRAY_PTR(arguments));
            *answer = mrb_obj_equal(mrb, result, self) ? "receiver"
                      : mrb_nil_p(result)              ? "nil"
                                                       : mrb_obj_classname(mrb, result);
        });
        if (!frames_until([done] { return done->load() != 0; })) return "(did not end)";
        return *answer;
    }

    // The window's size; a fixture may change it before SetUp.
    uint32_t screen_width = 800;
    uint32_t screen_height = 480;
    std::unique_ptr<Test_root_scene> root;
    Host* host = nullptr;
    Api* api = nullptr;
    int code_counter = 0;
    // A frame has stepped the host since the API was defined.
    bool stepped = false;
};

}  // namespace zlt::test
