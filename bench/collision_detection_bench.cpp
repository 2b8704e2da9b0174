// Collision detection time of the bounding-box tree against testing every
// pair, for moving bodies in four groups. Run by hand:
//   cmake -DZLT_BUILD_BENCH=ON ... && ./bench/collision_detection_bench
// Arguments: body counts to run (default 1000 5000 20000); "-tree" skips the
// brute force, for profiling the tree pass alone. Times are processor time,
// the tree time the median of the frames: what a loaded machine disturbs
// least. Node pairs walked and exact tests per body show the work apart from
// the memory system.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "../tests/collision/collision_fixture.h"

using namespace zlt;

namespace {

struct Counter {
    static size_t& count() {
        static size_t n = 0;
        return n;
    }
    static void on_collision(test::Test_shape*, test::Test_shape*) { ++count(); }
};

struct Body {
    float vx, vy, spin;
};

// Processor time of this (single-threaded) program: other work on a shared
// machine delays a pass but does not add to it.
using Clock_point = std::clock_t;
Clock_point now() { return std::clock(); }
double seconds_since(Clock_point start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

// Kept out of line so a profiler can collect the detection pass alone
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*detect_pass*').
__attribute__((noinline)) void detect_pass(test::Collision_world& w) { w.scene.collision_detection_all<Counter>(); }

}  // namespace

int main(int argc, char** argv) {
    const unsigned seed = 4242;
    bool brute = true;
    std::vector<unsigned> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-tree") == 0)
            brute = false;
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(static_cast<unsigned>(std::atoi(argv[i])));
    }
    if (sizes.empty()) sizes = {1000u, 5000u, 20000u};
    std::printf("seed %u; groups 0-3, pairs (0,1), (1,1), (2,3)\n", seed);
    std::printf("%8s %10s %10s %9s %-26s %7s %10s %10s\n", "bodies", "tree ms", "brute ms", "speed-up",
                "tree growth", "pairs", "walk/body", "tests/body");
    double previous = 0;
    unsigned previous_n = 0;
    for (unsigned n : sizes) {
        std::mt19937 random(seed + n);
        std::uniform_real_distribution<float> unit(0, 1);
        test::Collision_world w;
        w.scene.set_group_pair(0, 1, 1);
        w.scene.set_group_pair(1, 1, 1);
        w.scene.set_group_pair(2, 3, 1);
        // The same density at every size: about 4 bodies per 100 x 100.
        float extent = 50.0f * std::sqrt(static_cast<float>(n) / 4.0f) * 2.0f;
        std::vector<Body> bodies;
        for (unsigned i = 0; i < n; ++i) {
            test::Placement p;
            p.x = unit(random) * extent;
            p.y = unit(random) * extent;
            p.angle = unit(random) * 6.28f;
            int group = static_cast<int>(i % 4);
            if (i % 3 == 0)
                w.add_circle(group, 0, 0, 2 + 6 * unit(random), p);
            else
                w.add_rect(group, collision::Collision_box(-5, -5, 4 + 10 * unit(random), 4 + 10 * unit(random)), p);
            bodies.push_back(Body{unit(random) * 2 - 1, unit(random) * 2 - 1, unit(random) * 0.1f});
        }
        auto move = [&]() {
            for (unsigned i = 0; i < n; ++i) {
                geometry::Transform_2d& t = w.nodes[i]->value;
                t.x += bodies[i].vx;
                t.y += bodies[i].vy;
                t.angle += bodies[i].spin;
                if (t.matrix_dirty == 0) t.change();
            }
        };
        const int frames = 20;
        std::vector<double> times;
        size_t tree_pairs = 0;
        uint64_t walked = w.scene.tree.walked_pair_count, tests = w.scene.tree.exact_test_count;
        for (int f = 0; f < frames; ++f) {
            move();
            Counter::count() = 0;
            Clock_point start = now();
            detect_pass(w);
            times.push_back(seconds_since(start));
            tree_pairs = Counter::count();
        }
        std::sort(times.begin(), times.end());
        double tree_ms = times[times.size() / 2] * 1000.0;
        double per_body = 1.0 / (static_cast<double>(frames) * n);
        double walk_per_body = static_cast<double>(w.scene.tree.walked_pair_count - walked) * per_body;
        double tests_per_body = static_cast<double>(w.scene.tree.exact_test_count - tests) * per_body;
        // One frame of brute force is enough at these sizes; the bodies stay
        // where the last tree pass saw them.
        size_t brute_pairs = tree_pairs;
        double brute_ms = 0;
        if (brute) {
            Clock_point start = now();
            brute_pairs = w.brute_force().size();
            brute_ms = seconds_since(start) * 1000.0;
        }
        char growth[40] = "-";
        if (previous_n != 0) {
            double ratio = static_cast<double>(n) / previous_n;
            double nlogn = ratio * std::log(static_cast<double>(n)) / std::log(static_cast<double>(previous_n));
            std::snprintf(growth, sizeof growth, "%.2fx (n log n %.2fx)", tree_ms / previous, nlogn);
        }
        char speed_up[16] = "-";
        if (brute) std::snprintf(speed_up, sizeof speed_up, "%.0fx", brute_ms / tree_ms);
        std::printf("%8u %10.3f %10.1f %9s %-26s %7zu %10.2f %10.2f%s\n", n, tree_ms, brute_ms, speed_up, growth,
                    tree_pairs, walk_per_body, tests_per_body, tree_pairs == brute_pairs ? "" : "  MISMATCH");
        previous = tree_ms;
        previous_n = n;
        std::fflush(stdout);
    }
    return 0;
}
