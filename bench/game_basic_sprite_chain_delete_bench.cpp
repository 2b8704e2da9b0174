// Deleting the head of a chain of N sprites (each the child of the one
// before) through the script API, on one real root scene, host, API root and
// basic library: the script's delete, the sprite pool's sync on the main
// thread and both worlds' destroy passes. It prints the root scene steps
// from the delete until every sprite is gone, their wall time, the longest
// step and the "already traverser->destroy_called" lines in Log.txt.
//
//   game_basic_sprite_chain_delete_bench [N ...]      (default: 3000 30000)
//
// It runs in a temporary directory of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "renderer/texture_pool.h"
#include "renderer/texture_standard.h"
#include "script_bench.h"
#include "system/logger.h"
#include "world/world_scene.h"

using namespace zlt;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long count_repeats() {
    system::Logger::flush();
    std::ifstream in("Log.txt");
    long n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("already traverser->destroy_called") != std::string::npos;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1l, std::atol(argv[i])));
    if (sizes.empty()) sizes = {3000, 30000};

    bench::Temporary_directory directory("zlt_chain_bench");
    if (!directory.ok) return 1;
    std::printf("%8s %8s %10s %12s %10s\n", "N", "steps", "delete s", "longest s", "repeats");
    for (long n : sizes) {
        const long repeats_before = count_repeats();
        bench::Script_bench bench;
        bench.start();
        boost::shared_ptr<renderer::Texture_base> box(new renderer::Texture_standard(
            &bench.root.base_renderer, &bench.root.base_renderer.get_renderer_resources()));
        box->set_width(32);
        box->set_height(32);
        box->set_original_width(32);
        box->set_original_height(32);
        bench.root.get_texture_pool()->add("box", box);
        auto* pool = bench.root.get_default_object<game_basic::Game_basic_object_sprite_pool>();
        world::World_scene& script_world = *bench.root.get_second_world();
        const uint32_t empty = script_world.object_tree.pool.live_count();
        // A thousand a code, each within the frame bound on a busy machine.
        bench.run("$head = $tail = nil");
        for (long made = 0; made < n; made += 1000)
            bench.run(std::to_string(std::min(1000l, n - made)) +
                      ".times do\n"
                      "  c = scene_add(:image, texture: :box)\n"
                      "  $tail.add_child(c) if $tail\n"
                      "  $head ||= c\n"
                      "  $tail = c\n"
                      "end");
        bench.frames_until([&] { return pool->objects.size() == static_cast<size_t>(n); });

        const Clock::time_point start = Clock::now();
        Clock::duration longest{};
        long steps = 0;
        const std::string name = "delete_head";
        bench.host->add_code(name, "$head.delete");
        bench.host->run_code(name);
        while (!pool->sprites.empty() || !pool->objects.empty() || script_world.object_tree.pool.live_count() != empty) {
            const Clock::time_point step = Clock::now();
            bench.frame();
            longest = std::max(longest, Clock::now() - step);
            ++steps;
        }
        const double total = seconds(Clock::now() - start);
        std::printf("%8ld %8ld %10.3f %12.3f %10ld\n", n, steps, total, seconds(longest),
                    count_repeats() - repeats_before);
        std::fflush(stdout);
        bench.print_errors();
    }
    return 0;
}
