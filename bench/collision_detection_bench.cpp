// One frame of collision detection (broad phase, exact tests and reports)
// for N moving bodies in four groups, ours beside Box2D's broad phase
// (b2BroadPhase over its b2DynamicTree: fat bounds, move buffer, pairs from
// the moved proxies' queries, contacts kept while their fat bounds overlap,
// as b2ContactManager keeps them). Both sides see the same bodies, moves and
// group pairs, find candidates their own way and run the same exact tests
// and reports; every frame both are checked against a brute force (bounds
// first, each pair once). bench/collision_detection.sh builds and runs it.
//   collision_detection_bench [N...] [-frames F] [-unit U] [-nocheck]
// U: world units per Box2D length unit (Box2D's fat margin is 0.1 of its
// unit); -nocheck skips the brute force, for callgrind
// (--toggle-collect='*ours_pass*' --toggle-collect='*box2d_pass*').
#include <box2d/b2_broad_phase.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "../tests/collision/collision_fixture.h"

using namespace zlt;
using test::Test_shape;
using Tree = test::Test_scene::Tree;
using Report_list = std::vector<std::pair<Test_shape*, Test_shape*>>;

namespace {

// Both sides report into this list, reserved once.
struct Collector {
    static Report_list& reports() {
        static Report_list r;
        return r;
    }
    static void on_collision(Test_shape* a, Test_shape* b) { reports().emplace_back(a, b); }
};

// The enabled group pairs, as a lookup both the brute force and Box2D's
// filter use (groups 0 to 31).
struct Group_filter {
    uint32_t mask[32] = {};
    explicit Group_filter(test::Test_scene& scene) {
        for (auto& outer : scene.group_pairs)
            for (auto& inner : outer.second)
                if (inner.second.enabled != 0 && outer.first >= 0 && inner.first < 32) {
                    mask[outer.first] |= 1u << inner.first;
                    mask[inner.first] |= 1u << outer.first;
                }
    }
    bool enabled(int a, int b) const { return (mask[a] >> b & 1u) != 0; }
};

bool overlap(const collision::Collision_bounds& a, const collision::Collision_bounds& b) {
    return !(b.right < a.box.x || a.right < b.box.x || b.top < a.box.y || a.top < b.box.y);
}

// The exact test and its reports as the tree walk does them: the smaller
// shape type first, with equal types the larger group's body; a pair of one
// group is reported twice, once in each order.
void exact_and_report(Test_shape* a, Test_shape* b) {
    if (b->group_id < a->group_id) std::swap(a, b);
    Test_shape* first = b->shape_type <= a->shape_type ? b : a;
    Test_shape* second = first == a ? b : a;
    if (!Tree::touches(first, second)) return;
    Collector::on_collision(first, second);
    if (a->group_id == b->group_id) Collector::on_collision(second, first);
}

// Box2D's broad phase and its contact manager's bookkeeping, with the
// shared exact test as the narrow phase.
class Box2d_side {
public:
    Box2d_side(const std::vector<Test_shape*>& bodies, const Group_filter& filter, float unit)
        : bodies(bodies), filter(filter), scale(1.0f / unit) {
        size_t n = bodies.size();
        tight.resize(n);
        center.resize(n);
        edge_head.assign(n, -1);
        for (size_t i = 0; i < n; ++i) {
            tight[i] = Tree::shape_bounds(bodies[i]);
            b2AABB aabb = to_box2d(tight[i].box);
            center[i] = aabb.GetCenter();
            proxy.push_back(broad_phase.CreateProxy(aabb, reinterpret_cast<void*>(static_cast<uintptr_t>(i))));
        }
    }

    // The bodies come from the space's list, as ours do; Box2D's world
    // walks its own body list the same way.
    void step(test::Test_scene::List& list) {
        // b2Body::SynchronizeFixtures: every awake body moves its proxy.
        for (auto* node = list.sentinel()->next; node != list.sentinel(); node = node->next) {
            Test_shape* shape = node->owner;
            size_t i = static_cast<size_t>(shape->owner->id);
            tight[i] = Tree::shape_bounds(shape);
            b2AABB aabb = to_box2d(tight[i].box);
            b2Vec2 c = aabb.GetCenter();
            broad_phase.MoveProxy(proxy[i], aabb, c - center[i]);
            center[i] = c;
        }
        // b2ContactManager::FindNewContacts, then Collide.
        broad_phase.UpdatePairs(this);
        for (int32_t c = contact_head; c != -1;) {
            Contact& contact = contacts[c];
            int32_t next = contact.next;
            if (!broad_phase.TestOverlap(proxy[contact.a], proxy[contact.b]))
                destroy(c);
            else if (overlap(tight[contact.a], tight[contact.b]))
                exact_and_report(bodies[contact.a], bodies[contact.b]);
            c = next;
        }
    }

    // Called by UpdatePairs for each new pair of fat bounds.
    void AddPair(void* user_a, void* user_b) {
        uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user_a));
        uint32_t b = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user_b));
        if (a == b) return;
        for (int32_t e = edge_head[b]; e != -1; e = edge(e).next)
            if (other(e) == a) return;
        if (!filter.enabled(bodies[a]->group_id, bodies[b]->group_id)) return;
        int32_t c;
        if (free_contact != -1) {
            c = free_contact;
            free_contact = contacts[c].next;
        } else {
            c = static_cast<int32_t>(contacts.size());
            contacts.emplace_back();
        }
        Contact& contact = contacts[c];
        contact.a = a;
        contact.b = b;
        contact.prev = -1;
        contact.next = contact_head;
        if (contact_head != -1) contacts[contact_head].prev = c;
        contact_head = c;
        link(c * 2, a);
        link(c * 2 + 1, b);
    }

    size_t contact_count() const {
        size_t count = 0;
        for (int32_t c = contact_head; c != -1; c = contacts[c].next) ++count;
        return count;
    }

private:
    struct Edge {
        int32_t prev = -1, next = -1;
    };
    struct Contact {
        uint32_t a = 0, b = 0;
        int32_t prev = -1, next = -1;
        Edge edges[2];  // in a's list, in b's list
    };

    b2AABB to_box2d(const collision::Collision_box& box) const {
        b2AABB aabb;
        aabb.lowerBound.Set(box.x * scale, box.y * scale);
        aabb.upperBound.Set((box.x + box.width) * scale, (box.y + box.height) * scale);
        return aabb;
    }
    Edge& edge(int32_t e) { return contacts[e >> 1].edges[e & 1]; }
    uint32_t other(int32_t e) const { return (e & 1) != 0 ? contacts[e >> 1].a : contacts[e >> 1].b; }
    uint32_t owner(int32_t e) const { return (e & 1) != 0 ? contacts[e >> 1].b : contacts[e >> 1].a; }

    void link(int32_t e, uint32_t body) {
        edge(e).prev = -1;
        edge(e).next = edge_head[body];
        if (edge_head[body] != -1) edge(edge_head[body]).prev = e;
        edge_head[body] = e;
    }
    void unlink(int32_t e) {
        Edge& x = edge(e);
        if (x.prev != -1) edge(x.prev).next = x.next;
        else edge_head[owner(e)] = x.next;
        if (x.next != -1) edge(x.next).prev = x.prev;
    }
    void destroy(int32_t c) {
        unlink(c * 2);
        unlink(c * 2 + 1);
        Contact& contact = contacts[c];
        if (contact.prev != -1) contacts[contact.prev].next = contact.next;
        else contact_head = contact.next;
        if (contact.next != -1) contacts[contact.next].prev = contact.prev;
        contact.next = free_contact;
        free_contact = c;
    }

    const std::vector<Test_shape*>& bodies;
    const Group_filter& filter;
    float scale;
    b2BroadPhase broad_phase;
    std::vector<int32_t> proxy;
    std::vector<collision::Collision_bounds> tight;
    std::vector<b2Vec2> center;
    std::vector<int32_t> edge_head;
    std::vector<Contact> contacts;
    int32_t contact_head = -1;
    int32_t free_contact = -1;
};

// Every pair once, bounds first, then the exact test as above.
void brute_force(const std::vector<Test_shape*>& bodies, const Group_filter& filter) {
    size_t n = bodies.size();
    std::vector<float> left(n), right(n), bottom(n), top(n);
    for (size_t i = 0; i < n; ++i) {
        collision::Collision_bounds b = Tree::shape_bounds(bodies[i]);
        left[i] = b.box.x;
        right[i] = b.right;
        bottom[i] = b.box.y;
        top[i] = b.top;
    }
    std::vector<uint8_t> hit(n);
    for (size_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i], b = bottom[i], t = top[i];
        // Flags first, in a loop the compiler turns into vector compares.
        for (size_t j = i + 1; j < n; ++j)
            hit[j] = static_cast<uint8_t>((right[j] < l) | (r < left[j]) | (top[j] < b) | (t < bottom[j])) ^ 1u;
        for (size_t j = i + 1; j < n; ++j) {
            if (hit[j] == 0) continue;
            Test_shape* other = bodies[j];
            if (filter.enabled(bodies[i]->group_id, other->group_id)) exact_and_report(bodies[i], other);
        }
    }
}

// Reports as unordered pairs of owner ids, sorted: what must agree.
std::vector<std::pair<int, int>> normalized(const Report_list& reports) {
    std::vector<std::pair<int, int>> out;
    out.reserve(reports.size());
    for (auto& r : reports) out.emplace_back(std::min(r.first->owner->id, r.second->owner->id),
                                             std::max(r.first->owner->id, r.second->owner->id));
    std::sort(out.begin(), out.end());
    return out;
}

double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Kept out of line so that callgrind can count each side alone.
__attribute__((noinline)) void ours_pass(test::Collision_world& w) { w.scene.collision_detection_all<Collector>(); }
__attribute__((noinline)) void box2d_pass(Box2d_side& side, test::Collision_world& w) {
    side.step(w.scene.get_space_list(w.scene.current_space_index));
}

struct Body_motion {
    float vx, vy, spin;
};

struct Timing {
    std::vector<double> cpu, wall;
    template <class F>
    void measure(F f) {
        Collector::reports().clear();
        double c = thread_seconds(), w = wall_seconds();
        f();
        cpu.push_back(thread_seconds() - c);
        wall.push_back(wall_seconds() - w);
    }
    static double median_ms(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2] * 1000.0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const unsigned seed = 4242;
    bool check = true;
    int frames = 40;
    float unit = 10.0f;
    std::vector<unsigned> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-nocheck") == 0)
            check = false;
        else if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "-unit") == 0 && i + 1 < argc)
            unit = static_cast<float>(std::atof(argv[++i]));
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(static_cast<unsigned>(std::atoi(argv[i])));
    }
    if (sizes.empty()) sizes = {1000u, 5000u, 20000u, 50000u};
    // Box2D's proxies start without their fat margin for motion, and the
    // first frame builds every tree: the timed frames come after these.
    const int warm_up = 20;
    std::printf("seed %u; groups 0-3, pairs (0,1), (1,1), (2,3); %d frames after %d; Box2D unit %g\n", seed, frames,
                warm_up, unit);
    std::printf("median per frame: processor time (wall time)\n");
    std::printf("%7s %17s %17s %6s %6s %9s %9s %9s\n", "N", "ours ms", "Box2D ms", "ratio", "equal", "reports",
                "contacts", "brute ms");
    for (unsigned n : sizes) {
        std::mt19937 random(seed + n);
        std::uniform_real_distribution<float> unit_random(0, 1);
        test::Collision_world w;
        w.scene.set_group_pair(0, 1, 1);
        w.scene.set_group_pair(1, 1, 1);
        w.scene.set_group_pair(2, 3, 1);
        // The same density at every size: about 4 bodies per 100 x 100.
        float extent = 50.0f * std::sqrt(static_cast<float>(n) / 4.0f) * 2.0f;
        std::vector<Body_motion> motion;
        std::vector<Test_shape*> bodies;
        for (unsigned i = 0; i < n; ++i) {
            test::Placement p;
            p.x = unit_random(random) * extent;
            p.y = unit_random(random) * extent;
            p.angle = unit_random(random) * 6.28f;
            int group = static_cast<int>(i % 4);
            if (i % 3 == 0)
                bodies.push_back(w.add_circle(group, 0, 0, 2 + 6 * unit_random(random), p).shape);
            else
                bodies.push_back(w.add_rect(group,
                                            collision::Collision_box(-5, -5, 4 + 10 * unit_random(random),
                                                                     4 + 10 * unit_random(random)),
                                            p)
                                     .shape);
            motion.push_back(Body_motion{unit_random(random) * 2 - 1, unit_random(random) * 2 - 1,
                                         unit_random(random) * 0.1f});
        }
        Group_filter filter(w.scene);
        Box2d_side box2d(bodies, filter, unit);
        Collector::reports().reserve(n * 4);
        // Moving is the game's work, and so is the world matrix: both sides
        // read the matrices, so they are computed before either runs.
        auto move = [&]() {
            for (unsigned i = 0; i < n; ++i) {
                geometry::Transform_2d& t = w.nodes[i]->value;
                t.x += motion[i].vx;
                t.y += motion[i].vy;
                t.angle += motion[i].spin;
                if (t.matrix_dirty == 0) t.change();
            }
            for (unsigned i = 0; i < n; ++i) w.nodes[i]->value.get_matrix();
        };
        Timing ours, theirs;
        std::vector<double> brute_times;
        bool equal = true;
        size_t reports = 0, contacts = 0;
        for (int f = 0; f < warm_up + frames; ++f) {
            move();
            std::vector<std::pair<int, int>> ours_pairs, box2d_pairs;
            // Alternating which side runs first evens out what one leaves in
            // the caches for the other.
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (f % 2 == 0)) {
                    ours.measure([&] { ours_pass(w); });
                    reports = Collector::reports().size();
                    if (check) ours_pairs = normalized(Collector::reports());
                } else {
                    theirs.measure([&] { box2d_pass(box2d, w); });
                    if (check) box2d_pairs = normalized(Collector::reports());
                }
            }
            if (f < warm_up) {
                ours.cpu.clear();
                ours.wall.clear();
                theirs.cpu.clear();
                theirs.wall.clear();
            }
            if (check) {
                Collector::reports().clear();
                double start = thread_seconds();
                brute_force(bodies, filter);
                brute_times.push_back(thread_seconds() - start);
                std::vector<std::pair<int, int>> brute_pairs = normalized(Collector::reports());
                if (ours_pairs != brute_pairs || box2d_pairs != brute_pairs) {
                    if (equal)
                        std::fprintf(stderr, "N %u frame %d: brute %zu, ours %zu%s, Box2D %zu%s\n", n, f,
                                     brute_pairs.size(), ours_pairs.size(), ours_pairs == brute_pairs ? "" : " (differs)",
                                     box2d_pairs.size(), box2d_pairs == brute_pairs ? "" : " (differs)");
                    equal = false;
                }
            }
        }
        contacts = box2d.contact_count();
        double ours_ms = Timing::median_ms(ours.cpu), box2d_ms = Timing::median_ms(theirs.cpu);
        char ours_text[32], box2d_text[32], brute_text[16] = "-";
        std::snprintf(ours_text, sizeof ours_text, "%.3f (%.3f)", ours_ms, Timing::median_ms(ours.wall));
        std::snprintf(box2d_text, sizeof box2d_text, "%.3f (%.3f)", box2d_ms, Timing::median_ms(theirs.wall));
        if (check) std::snprintf(brute_text, sizeof brute_text, "%.1f", Timing::median_ms(brute_times));
        std::printf("%7u %17s %17s %6.2f %6s %9zu %9zu %9s\n", n, ours_text, box2d_text, ours_ms / box2d_ms,
                    check ? (equal ? "yes" : "NO") : "-", reports, contacts, brute_text);
        std::fflush(stdout);
    }
    return 0;
}
