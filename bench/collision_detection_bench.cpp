// Collision detection time of the bounding-box tree against testing every
// pair, for moving bodies in four groups. Run by hand:
//   cmake -DZLT_BUILD_BENCH=ON ... && ./bench/collision_detection_bench
#include <chrono>
#include <cmath>
#include <cstdio>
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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const unsigned seed = 4242;
    std::printf("seed %u; groups 0-3, pairs (0,1), (1,1), (2,3)\n", seed);
    std::printf("%8s %12s %12s %10s %12s %10s\n", "bodies", "tree ms", "brute ms", "speed-up", "tree growth",
                "pairs");
    double previous = 0;
    unsigned previous_n = 0;
    for (unsigned n : {1000u, 5000u, 20000u}) {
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
        double tree_total = 0;
        size_t tree_pairs = 0;
        for (int f = 0; f < frames; ++f) {
            move();
            Counter::count() = 0;
            auto start = std::chrono::steady_clock::now();
            w.scene.collision_detection_all<Counter>();
            tree_total += seconds_since(start);
            tree_pairs = Counter::count();
        }
        double tree_ms = tree_total / frames * 1000.0;
        // One frame of brute force is enough at these sizes; the bodies stay
        // where the last tree pass saw them.
        auto start = std::chrono::steady_clock::now();
        size_t brute_pairs = w.brute_force().size();
        double brute_ms = seconds_since(start) * 1000.0;
        char growth[32] = "-";
        if (previous_n != 0) {
            double ratio = static_cast<double>(n) / previous_n;
            double nlogn = ratio * std::log(static_cast<double>(n)) / std::log(static_cast<double>(previous_n));
            std::snprintf(growth, sizeof growth, "%.2fx (n log n %.2fx)", tree_ms / previous, nlogn);
        }
        std::printf("%8u %12.3f %12.1f %9.0fx %12s %10zu%s\n", n, tree_ms, brute_ms, brute_ms / tree_ms, growth,
                    tree_pairs, tree_pairs == brute_pairs ? "" : "  MISMATCH");
        previous = tree_ms;
        previous_n = n;
    }
    return 0;
}
