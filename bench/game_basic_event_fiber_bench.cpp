// Event fibers through the script host against the plainest Ruby doing the
// same: N handlers a frame, each run as a fiber to its end.
//
//   host: a per-frame call-back starts N event fibers (int call-back, fiber
//         mode, ZoltaCommonFiber.new, the handler, ZoltaCommon.call_callback),
//         then the frame's fiber step walks them.
//   bare: the same frame runs `N.times { Fiber.new { handler.call(i) }.resume }`.
//
// Both run on the script worker of one real root scene, host and basic
// library, in alternating rounds; the time is the frame's script work (from
// the per-frame call-backs to the end of the frame's deliveries), the
// median over the rounds' frames. Usage: game_basic_event_fiber_bench [rounds]
#include <mruby.h>
#include <mruby/compile.h>
#include <mruby/variable.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game_basic/mruby/game_basic_mruby_event_fiber.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "script_bench.h"

namespace {

using namespace zlt;
using Host = game_basic::Game_basic_object_mruby;
using Clock = std::chrono::steady_clock;

struct Bench : bench::Script_bench {
    Clock::time_point started;
    std::vector<double> samples;

    // The script work of `frames` frames with `work` as the first per-frame call-back.
    double measure(const Host::Function& work, int frames) {
        samples.clear();
        Host* h = host;
        auto done = std::make_shared<int>(0);
        host->add_callback([this, h, work] {
            game_basic::Game_basic_mruby_common_state::of(h)->frame_callbacks["0 bench"] = [this, work] {
                started = Clock::now();
                work();
            };
        });
        for (int i = 0; i < frames; ++i) {
            auto marked = std::make_shared<int>(0);
            host->add_frame_function([this, marked] {
                samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
                *marked = 1;
            });
            frames_until([marked] { return *marked != 0; });
        }
        host->add_callback([h, done] {
            game_basic::Game_basic_mruby_common_state::of(h)->frame_callbacks.erase("0 bench");
            *done = 1;
        });
        frames_until([done] { return *done != 0; });
        // The first frame's call-back may have missed its mark.
        std::vector<double> kept(samples.begin() + 1, samples.end());
        std::sort(kept.begin(), kept.end());
        return kept[kept.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frames_per_round = 40;
    Bench bench;
    bench.start();
    bench.run("$n = 0; $handler = proc { |i| $n += i }");
    Host* host = bench.host;
    mrb_state* mrb = host->get_mrb();

    // "library": the same fibers made by ZoltaCommonFiber.new from a Ruby
    // loop, without the engine's side of each start.
    std::printf("%8s %12s %12s %8s %12s\n", "fibers", "host us", "bare us", "ratio", "library us");
    for (int count : {1000, 10000}) {
        // Compiled once; the frame runs only the loop.
        const std::string loop = "proc { " + std::to_string(count) +
                                 ".times { |i| Fiber.new { $handler.call(1) }.resume } }";
        bench.run("$bare = " + loop);
        bench.run("$library = proc { " + std::to_string(count) +
                  ".times { |i| ZoltaCommonFiber.new($handler, 0, [1]) } }");
        std::vector<double> host_times, bare_times, library_times;
        for (int round = 0; round < rounds; ++round) {
            host_times.push_back(bench.measure(
                [host, mrb, count] {
                    mrb_value handler = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$handler"));
                    mrb_value one = mrb_fixnum_value(1);
                    for (int i = 0; i < count; ++i)
                        game_basic::Game_basic_mruby_event_fiber::start(*host, handler, &one, 1, &Host::do_nothing);
                },
                frames_per_round));
            bare_times.push_back(bench.measure(
                [host, mrb] {
                    const int arena = mrb_gc_arena_save(mrb);
                    mrb_value bare = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$bare"));
                    game_basic::Game_basic_mruby_protect::funcall(*host, bare, "call", 0, nullptr);
                    mrb_gc_arena_restore(mrb, arena);
                },
                frames_per_round));
            library_times.push_back(bench.measure(
                [host, mrb] {
                    const int arena = mrb_gc_arena_save(mrb);
                    mrb_value library = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$library"));
                    game_basic::Game_basic_mruby_protect::funcall(*host, library, "call", 0, nullptr);
                    mrb_gc_arena_restore(mrb, arena);
                },
                frames_per_round));
        }
        std::sort(library_times.begin(), library_times.end());
        std::sort(host_times.begin(), host_times.end());
        std::sort(bare_times.begin(), bare_times.end());
        const double host_us = host_times[host_times.size() / 2];
        const double bare_us = bare_times[bare_times.size() / 2];
        const double library_us = library_times[library_times.size() / 2];
        std::printf("%8d %12.0f %12.0f %8.2f %12.0f\n", count, host_us, bare_us, host_us / bare_us, library_us);
    }
    if (!host->get_error_text().empty()) std::printf("script errors: %s\n", host->get_error_text().c_str());
    return 0;
}
