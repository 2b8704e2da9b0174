// The loader with the real host, basic library and root scene: material
// lookups and file types, a load with nothing to do, libraries (with a
// sub-scene standing in for the project player), a load inside another
// load's wait, requests recorded again during a wait, a stop during the
// wait and what a wait costs.
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "game_basic/mruby_common/game_fixture.h"
#include "support/test_support.h"

namespace zlt::test {
namespace {

using Clock = std::chrono::steady_clock;

class Loader_test : public Game_fixture {
protected:
    void SetUp() override {
        Game_fixture::SetUp();
        start_scripts();
    }

    void add_material(int id, const std::string& key, const std::string& filetype) {
        root->get_default_object<game_basic::Game_basic_object_resource_info>()->add_material(
            id, "cache/" + key + "." + filetype, key, filetype);
    }

    // Queues a code without waiting for its end (it blocks in a load).
    void start(const std::string& text) {
        const std::string name = "6000 12 :start_" + std::to_string(++started) + ".rb";
        host->add_code(name, text);
        host->run_code(name);
    }

    // The CPU time the script thread has used so far.
    double script_cpu_ms() {
        timespec now{};
        clock_gettime(script_clock, &now);
        return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    void find_script_clock() {
        auto done = std::make_shared<std::atomic<int>>(0);
        clockid_t* clock = &script_clock;
        host->add_callback([clock, done] {
            pthread_getcpuclockid(pthread_self(), clock);
            done->store(1);
        });
        ASSERT_TRUE(frames_until([done] { return done->load() != 0; }));
    }

    int started = 0;
    clockid_t script_clock{};
};

TEST_F(Loader_test, add_looks_materials_up_by_key_id_and_system_name) {
    add_material(1, "12:hero", "png");
    add_material(0, "system:ghost", "png");
    add_material(43, "12:button", "png");
    add_material(0, "system:logo", "png");
    add_material(2, "start_menu:bg", "png");
    struct Row {
        const char* call;
        const char* log_line;
    };
    const Row rows[] = {
        {"game.loader.add(:hero, 'hero')", "Info : loader_add_internal hero, cache/12:hero.png\n"},
        {"loader_add('hero2', :ghost)", "Info : loader_add_internal hero2, cache/system:ghost.png\n"},
        {"game.loader.add(:btn, 42)", "Error : error! unkown material 42\n"},
        {"game.loader.add(:btn, 43)", "Info : loader_add_internal btn, cache/12:button.png\n"},
        {"game.loader.add(:big, 2**32 + 43)", "Error : error! unkown material 4294967339\n"},
        {"game.loader.add(:logo, {system: 'logo'})", "Info : loader_add_internal logo, cache/system:logo.png\n"},
        {"game.loader.add(:odd, {other: 1})", "Error : error! unkown material system:{:other=>1}\n"},
        {"game.loader.add(:none, 'none')", "Error : error! unkown material system:none\n"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(run_in(12, row.call));
        EXPECT_NE(log_text().find(row.log_line), std::string::npos) << row.call;
    }
    ASSERT_TRUE(run_in(0, "game.loader.add(:bg, 'bg')", "start_menu"));
    EXPECT_NE(log_text().find("Info : loader_add_internal bg, cache/start_menu:bg.png\n"), std::string::npos);
    EXPECT_EQ(State::of(host)->loader_work_pending, 1);
}

TEST_F(Loader_test, only_image_file_types_make_textures) {
    const char* const types[] = {"png", "PNG", "jpg", "JPEG", "tga", "mp3"};
    for (const char* type : types) add_material(0, std::string("12:") + type, type);
    for (const char* type : types) ASSERT_TRUE(run_in(12, std::string("game.loader.add(:t_") + type + ", '" + type + "')"));
    const std::string log = log_text();
    for (const char* type : types) {
        const bool image = std::string(type) != "mp3";
        EXPECT_EQ(log.find(std::string("loader_add_internal t_") + type + ", ") != std::string::npos, image) << type;
    }
    EXPECT_EQ(log.find("unkown material"), std::string::npos);
}

TEST_F(Loader_test, a_load_with_nothing_added_runs_the_load_codes_without_waiting) {
    add_project_code(12, 77, "lib.rb", "$log << 'lib'");
    ASSERT_TRUE(drain());
    Host* script_host = host;
    host->add_callback([script_host] { script_host->add_load_code("12 :lib.rb"); });
    ASSERT_TRUE(run("game.loader.load\n$log << 'after'"));
    EXPECT_EQ(query("$log"), "[\"lib\", \"after\"]");
    EXPECT_EQ(query("game.loaded_data_result"), "{}");
    EXPECT_EQ(log_text().find("restore_only_need"), std::string::npos);
}

TEST_F(Loader_test, add_library_loads_the_project_and_runs_its_lib_once) {
    Library_subscene* player = use_library_subscene();
    player->libraries[12] = "$log << 'lib'\n$lib_log = $log.dup";
    // A handler that loads with nothing to do at every frame meanwhile.
    ASSERT_TRUE(run("$waits = 0\n"
                    "ZoltaCommonFiber.new(proc { loop { game.load_wait { }; $waits += 1; Fiber.yield } }, 0, [])\n"
                    "game.loading { |l| l.add_library(id: 12); l.add_library(id: 'x') }\n"
                    "game.on_init { $log << \"init #{$waits > 3}\" }"));
    ASSERT_TRUE(frames_until([this] { return query("$log.size") == "2"; }, 2000));
    ASSERT_TRUE(script_frames(10));
    EXPECT_EQ(query("$log"), "[\"lib\", \"init true\"]");
    ASSERT_EQ(player->added.size(), 1u);
    EXPECT_EQ(player->added[0], "|12|1|0");
    EXPECT_GE(player->starts, 1);
    EXPECT_NE(log_text().find("Error : loader.add_library illigal input. {:id=>\"x\"}"), std::string::npos);
}

// A handler's load with nothing of its own, run by the frames of a load that
// waits for its jobs, leaves the entries to that load: they are published
// once its wait is over, right before the library's lib.rb runs.
TEST_F(Loader_test, a_load_inside_a_waiting_load_leaves_the_results_to_it) {
    Library_subscene* player = use_library_subscene();
    player->load_frames = 30;
    player->libraries[12] = "$seen_at_lib = $seen.dup";
    write_file("save_datas/projects/project_12/private/f", "7\n");
    ASSERT_TRUE(run("$seen = []\n"
                    "ZoltaCommonFiber.new(proc { loop { game.load_wait { }; "
                    "$seen << game.loaded_data.key?(:x); Fiber.yield } }, 0, [])\n"
                    "game.loading { |l| l.add_library(id: 12); l.load_data(:x, 'f') }\n"
                    "game.on_init { $log << game.loaded_data[:x] }"));
    ASSERT_TRUE(frames_until([this] { return query("$log") == "[7]"; }, 2000)) << query("$log");
    EXPECT_EQ(query("$seen_at_lib.size > 10"), "true") << query("$seen_at_lib");
    EXPECT_EQ(query("$seen_at_lib.uniq"), "[false]");
    EXPECT_EQ(query("game.loaded_data_result"), "{:x=>{:success=>true}}");
}

// A handler records a save and a load again in a frame that runs while the
// jobs of the waiting load are still in flight: the old jobs finish without
// touching the entries, and the next load runs the new requests, so neither
// the new value nor the new read is lost, nor marked with the old read's
// failure.
TEST_F(Loader_test, requests_recorded_again_during_a_wait_get_jobs_of_their_own) {
    write_file("save_datas/projects/project_12/private/g", "8\n");
    ASSERT_TRUE(run("ZoltaCommonFiber.new(proc { loop { if $go && !$again; L.save_data('s', {a: 2}); "
                    "L.load_data(:x, 'g'); $again = true; end; Fiber.yield } }, 0, [])"));
    // The script thread is held until a frame has been asked for and the
    // gate blocks the worker: the load's wait then runs that frame at once,
    // with its jobs queued behind the gate.
    auto release = std::make_shared<std::atomic<int>>(0);
    host->add_callback([release] {
        while (release->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    start("L.save_data('s', {a: 1})\nL.load_data(:x, 'missing')\n$go = true\nL.load\n"
          "$log << game.loaded_data[:x]\nL.load\n$log << game.loaded_data[:x] << game.loaded_data_result[:x]");
    frame();
    Gate_job gate;
    root->get_worker().add_job_to_queue(&gate);
    release->store(1);
    auto* data = root->get_default_object<game_basic::Game_basic_object_data>();
    const bool again = wait_for([data] {
        std::lock_guard<system::Mutex> hold(data->mutex);
        auto found = data->entries.find("x");
        return found != data->entries.end() && found->second.name == "g";
    });
    gate.open.store(1);
    ASSERT_TRUE(again);
    ASSERT_TRUE(frames_within([this] { return query("$log.size") == "3"; })) << query("$log");
    EXPECT_EQ(query("$log"), "[nil, 8, {:success=>true}]");
    EXPECT_EQ(read_file("save_datas/projects/project_12/private/s"), "{\"s:a\":2}\n");
}

// The stop leaves the wait at once; the save-data jobs still running are
// the worker's alone (nothing reads their entries meanwhile).
TEST_F(Loader_test, a_stop_during_the_wait_returns_at_once) {
    Library_subscene* player = use_library_subscene();
    player->load_frames = 1 << 30;
    Gate_job gate;
    root->get_worker().add_job_to_queue(&gate);
    start("game.loading { |l| l.add_library(id: 12); l.save_data('s', {a: 1}); l.load_data(:s, 's') }\n"
          "$log << 'not reached'");
    // The loader command waits behind the gate: the load has queued its jobs and waits.
    ASSERT_TRUE(frames_within([this] { return root->get_command_queue_size() != 0; }));
    frames(3);
    gate.open.store(1);
    const Clock::time_point before = Clock::now();
    host->stop();
    const double stop_ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    EXPECT_LT(stop_ms, 100.0);
    std::printf("stop during the wait took %.1f ms\n", stop_ms);
    ASSERT_TRUE(wait_for([this] {
        root->get_worker().poll();
        return root->get_worker().is_idle();
    }));
    auto* data = root->get_default_object<game_basic::Game_basic_object_data>();
    EXPECT_EQ(read_file("save_datas/projects/project_12/private/s"), "{\"s:a\":1}\n");
    EXPECT_EQ(data->entries.at("s").text, "{\"s:a\":1}\n");
    EXPECT_EQ(data->entries.at("s").message, "");
}

TEST_F(Loader_test, a_waiting_load_uses_little_of_the_script_thread) {
    Library_subscene* player = use_library_subscene();
    player->load_frames = 1 << 30;
    player->libraries[12] = "$log << 'lib'";
    find_script_clock();
    ASSERT_TRUE(run("game.loading { |l| l.add_library(id: 12) }"));
    ASSERT_TRUE(frames_within([player] { return !player->added.empty(); }));
    // Frames at the display's pace, as the main loop runs them.
    const double cpu_before = script_cpu_ms();
    const Clock::time_point begin = Clock::now();
    while (Clock::now() - begin < std::chrono::milliseconds(500)) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const double used = script_cpu_ms() - cpu_before;
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    std::printf("script thread: %.1f ms of CPU in %.0f ms of waiting\n", used, wall);
    // A spinning wait takes about the whole wall time; waking every
    // millisecond costs more on a loaded or virtual machine, never a quarter.
    EXPECT_LT(used, wall / 4.0);
    player->frames_left = 1;
    ASSERT_TRUE(frames_until([this] { return query("$log") == "[\"lib\"]"; }, 2000));
}

}  // namespace
}  // namespace zlt::test
