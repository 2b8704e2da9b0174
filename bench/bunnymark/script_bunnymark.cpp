// Bunnymark of the script sprite API: bunnymark.rb's N sprites moved by one
// on_step handler, run through the real main window, root scene, script
// host, API and basic library, as the player's main loop runs a frame.
//   script_bunnymark N [seconds, or -frames]
// Prints "fps <drawn frames per second>", "script_fps <script frames per
// second>" (the drawn frames that synced a script frame: what a user sees
// move), "frames <measured> synced <with a script frame>" and "script_frames
// <all the host ran>". With -frames every frame syncs a
// script frame and, under callgrind, the calling thread's counters are zeroed
// after three warm-up frames and dumped after the counted ones; the script
// thread's cost per frame follows from two runs of different length.
#include <SDL.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(text)
#endif

#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "bunnymark_frames.h"
#include "framework/main_window/main_window_sdl.h"
#include "game_escape/game_escape_backends.h"
#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_subscene_base_template.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "renderer/open_gl_es_2_0/texture/texture_open_gl_es_2_0_texture_standard.h"
#include "renderer/texture_pool.h"
#include "system/limits.h"

namespace {

using Host = zlt::game_basic::Game_basic_object_mruby;
using Api = zlt::game_basic::Game_basic_object_mruby_common;

const int screen_w = 800, screen_h = 600;

class Bench_root_scene : public zlt::game_basic::Game_basic_root_scene {
public:
    void change_subscene_from_name(const std::string&) override {
        reset();
        set_subscene(new zlt::game_basic::Game_basic_subscene_base());
    }
};

// Counts the root scene's syncs: each one takes a finished script frame.
struct Sync_counter : zlt::game_basic::Game_basic_object_base {
    static const char* get_default_name() { return "bench_sync_counter"; }
    void sync() override { ++syncs; }
    long syncs = 0;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// A frame of the main loop: events, the root scene's step, the present.
// With wait_for_script set the frame first waits for the script frame the
// last one asked for, so that each syncs one: under callgrind a script frame
// takes far longer than the root scene's wait. Where the host's step found
// the last frame job still ending and queued none, the wait asks again.
struct Frame {
    void operator()() {
        pump_events();
        for (int i = 0; wait_for_script && !scene->get_frame_handover().is_frame_ready() && i < 600000; ++i) {
            if (!script_busy()) host->step();
            SDL_Delay(1);
        }
        const long before = counter->syncs;
        scene->step();
        window->renderer.present();
        ++frames;
        if (counter->syncs != before) ++synced;
    }
    // A frame job queued or running; finished ones are collected as the
    // host's step does.
    bool script_busy() {
        return !host->poll_idle();
    }
    zlt::framework::Main_window* window;
    Bench_root_scene* scene;
    Host* host;
    Sync_counter* counter;
    bool wait_for_script = false;
    long frames = 0;
    long synced = 0;
};

// Steps first: the first step builds the scene.
bool step_until(Bench_root_scene* scene, const std::function<bool()>& done) {
    for (int i = 0; i < 100000; ++i) {
        scene->step();
        if (done()) return true;
    }
    return false;
}

void add_bunny_texture(zlt::framework::Main_window& window, Bench_root_scene* scene) {
    boost::shared_ptr<zlt::renderer::Texture_base> texture(window.renderer.get_texture_standard());
    auto* standard = static_cast<zlt::renderer::Texture_open_gl_es_2_0_texture_standard*>(texture.get());
    zlt::graphics::Bitmap bunny;
    bunnymark::make_bunny_pixels(bunny);
    standard->set_format(1);
    standard->set_width(32);
    standard->set_height(32);
    standard->set_original_width(32);
    standard->set_original_height(32);
    standard->init();
    standard->load_from_bitmap(bunny, 0);
    scene->get_texture_pool()->add("bunny", texture);
}

// The library and the bunnymark script, run on the script worker.
bool start_scripts(Bench_root_scene* scene, int n) {
    Host* host = scene->get_default_object<Host>();
    Api* api = scene->get_default_object<Api>();
    if (api->get_api_state() != 1) return false;
    const std::string source = ZLT_SOURCE_DIR;
    scene->get_resource_text_reader_pool().get_item(Api::basic_library_path)->text =
        read_text(source + "/resources/" + Api::basic_library_path);
    api->run_basic();
    host->add_code("bunnymark.rb",
                   "$bunny_n = " + std::to_string(n) + "\n" + read_text(source + "/bench/bunnymark/bunnymark.rb"));
    host->run_code("bunnymark.rb");
    auto done = std::make_shared<std::atomic<int>>(0);
    host->add_callback([done] { done->store(1); });
    if (!step_until(scene, [done] { return done->load() != 0; })) return false;
    if (!host->get_error_text().empty()) std::fprintf(stderr, "script errors:\n%s\n", host->get_error_text().c_str());
    return host->get_error_text().empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s N [seconds, or -frames]\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Under callgrind, which runs one thread at a time, a script frame's wall
    // time takes in the main thread's rasterising: the frame bound must not
    // stop the counted run. Its check still runs every step.
    zlt::system::Limits limits;
    limits.script_frame_seconds = 1e6;
    int status = 0;
    {
        // A busy display now and then refuses a connection: a few tries.
        std::unique_ptr<zlt::framework::Main_window> owned;
        for (int attempt = 0; attempt < 5 && !owned; ++attempt) {
            owned = zlt::game_escape::Game_escape_backends::make_window();
            owned->renderer.get_renderer_resources().resource_reader.prefixes.push_back(std::string(ZLT_SOURCE_DIR) +
                                                                                        "/resources/");
            if (owned->init(screen_w, screen_h)) break;
            owned.reset();
            SDL_Quit();
            SDL_Delay(200);
        }
        if (!owned) {
            std::fprintf(stderr, "window init failed\n");
            return 1;
        }
        zlt::framework::Main_window& window = *owned;
        // As the player's main loop presents.
        window.renderer.set_present_overlap(true);
        auto* scene = new Bench_root_scene();
        scene->set_limits(limits);
        window.set_event_handler(scene);
        scene->set_pending_subscene_name("game_play");
        step_until(scene, [scene] { return !scene->is_loading() && !scene->is_restore_pending(); });
        scene->set_viewport(screen_w, screen_h);
        add_bunny_texture(window, scene);
        if (!start_scripts(scene, n)) {
            std::fprintf(stderr, "the scripts did not start\n");
            status = 1;
        } else {
            Frame frame{&window, scene, scene->get_default_object<Host>(), scene->get_default_object<Sync_counter>()};
            double fps = 0;
            if (seconds < 0) {
                frame.wait_for_script = true;
                for (int i = 0; i < 3; ++i) frame();
                frame.frames = frame.synced = 0;
                CALLGRIND_ZERO_STATS;
                fps = bunnymark::timed_frames(0.0, static_cast<long>(-seconds), frame);
                CALLGRIND_DUMP_STATS_AT("counted frames");
            } else {
                fps = bunnymark::measure(seconds, std::ref(frame), [&frame] { frame.frames = frame.synced = 0; });
            }
            // The same measured time for both rates.
            const double script_fps = frame.frames > 0 ? fps * frame.synced / frame.frames : 0.0;
            std::printf("fps %.2f\nscript_fps %.2f\nframes %ld synced %ld\nscript_frames %llu\n", fps, script_fps,
                        frame.frames, frame.synced, static_cast<unsigned long long>(frame.host->get_frame_count()));
        }
    }
    SDL_Quit();
    return status;
}
