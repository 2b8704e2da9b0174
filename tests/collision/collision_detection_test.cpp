/*
 * Checks the collision pass against contacts worked out by hand and against two slower references.
 * Collision_world holds the bodies: detect() returns the reports of a pass, and brute_force() the
 * pairs it is compared with once both lists are normalized. For tree shape and report order,
 * expected_group_tree() rebuilds the median split and expected_walk() replays the traversal, so
 * those tests can compare exact values. Bodies and group pairs must be in place before the pass
 * that should see them, and a transform whose fields are written directly needs change() unless it
 * is already dirty. Random scenes start from fixed seeds so that a failing one can be run again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "collision/collision_detection_rect.h"
#include "collision/collision_fixture.h"

using namespace zlt;
using collision::Collision_box;
using test::Collision_world;
using test::normalized;
using test::Pair_list;
using test::Placement;
using test::Test_reference;

namespace {

const float pi = 3.14159265f;

// One scale serves both axes, so a caller that wants a mirrored or uneven body changes scale_x or
// scale_y afterwards.
Placement at(float x, float y, float angle = 0, float scale = 1) {
    Placement p;
    p.x = x;
    p.y = y;
    p.angle = angle;
    p.scale_x = p.scale_y = scale;
    return p;
}

}  // namespace

// The two rectangles cover 0 to 10 and 5 to 15 on both axes, so they overlap in every case and the
// registration alone decides whether a report comes.
TEST(Collision_detection, group_pairs_decide_what_is_tested) {
    struct Case {
        const char* name;
        std::function<void(test::Test_scene&)> registration;
        int group_a, group_b;
        // Normalizing removes the order within a pair but keeps duplicates: a group paired with
        // itself must still show its contact twice.
        Pair_list expected;  // normalized
    } cases[] = {
        {"pair given high/low is stored low/high", [](test::Test_scene& s) { s.set_group_pair(2, 1, 1); }, 1, 2,
         {{0, 1}}},
        {"disabled pair", [](test::Test_scene& s) { s.set_group_pair(1, 2, 0); }, 1, 2, {}},
        {"no pair", [](test::Test_scene&) {}, 1, 2, {}},
        {"stored only under the larger group", [](test::Test_scene& s) { s.group_pairs[2][1] = {2, 1, 1}; }, 1, 2,
         {}},
        {"a group with itself is reported twice", [](test::Test_scene& s) { s.set_group_pair(3, 3, 1); }, 3, 3,
         {{0, 1}, {0, 1}}},
        {"self pair of another group", [](test::Test_scene& s) { s.set_group_pair(1, 1, 1); }, 1, 2, {}},
        {"negative groups", [](test::Test_scene& s) { s.set_group_pair(-1, -5, 1); }, -5, -1, {{0, 1}}},
    };
    // A new world for each case keeps one registration from leaking into the next. The bodies
    // exist before the pair is registered, which is allowed as long as both precede detect().
    for (const Case& c : cases) {
        Collision_world w;
        w.add_rect(c.group_a, Collision_box(0, 0, 10, 10));
        w.add_rect(c.group_b, Collision_box(5, 5, 10, 10));
        c.registration(w.scene);
        EXPECT_EQ(normalized(w.detect()), c.expected) << c.name;
    }
    // The pair is given as 4, 2 and must be filed under the smaller group: an entry at [2][4] and
    // none under 4.
    test::Test_scene scene;
    scene.set_group_pair(4, 2, 1);
    // This has to stop the test on failure, because the operator[] lookups that follow would
    // create the missing entries themselves.
    ASSERT_EQ(scene.group_pairs.count(2), 1u);
    EXPECT_EQ(scene.group_pairs[2][4].group_a, 2);
    EXPECT_EQ(scene.group_pairs[2][4].group_b, 4);
    EXPECT_EQ(scene.group_pairs.count(4), 0u);
}

// Compares the raw reports, since the order inside a pair is the point here. Two shapes of one
// type put the body of the larger group first; for different types the smaller shape_type leads,
// so a rectangle comes before a circle.
TEST(Collision_detection, reports_name_the_larger_group_or_smaller_shape_type_first) {
    Collision_world w;
    w.scene.set_group_pair(1, 2, 1);
    // Group 1 holds a single body, so pairing the group with itself must add no report of that
    // body against itself.
    w.scene.set_group_pair(1, 1, 1);
    w.add_rect(1, Collision_box(0, 0, 10, 10));  // 0
    w.add_rect(2, Collision_box(5, 0, 10, 10));  // 1
    // Body 1 is in group 2 and body 0 in group 1, both rectangles, hence {1, 0}.
    EXPECT_EQ(w.detect(), (Pair_list{{1, 0}}));

    Collision_world m;
    m.scene.set_group_pair(1, 2, 1);
    m.add_circle(1, 0, 0, 5);                    // 0
    m.add_rect(2, Collision_box(3, 0, 10, 10));  // 1
    EXPECT_EQ(m.detect(), (Pair_list{{1, 0}}));

    Collision_world s;
    s.scene.set_group_pair(1, 1, 1);
    s.add_circle(1, 0, 0, 5);
    s.add_circle(1, 3, 0, 5);
    // Within one group the two circles meet once from either side, giving both orders. Sorting the
    // list drops the order of the two reports but leaves the ids inside each of them as reported.
    Pair_list both = s.detect();
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (Pair_list{{0, 1}, {1, 0}}));
}

// Each case puts one body in group 0 and one in group 1, often with overlapping bounds, so that
// the answer depends on the exact shape test and not on the bounds alone.
TEST(Collision_detection, exact_tests_follow_the_geometry) {
    struct Case {
        const char* name;
        std::function<void(Collision_world&)> build;
        bool contact;
    } cases[] = {
        {"shared edge",
         [](Collision_world& w) {
             // Touching counts for rectangles: the first ends at x = 1 and the second starts
             // there.
             w.add_rect(0, Collision_box(0, 0, 1, 1));
             w.add_rect(1, Collision_box(1, 0, 1, 1));
         },
         true},
        {"gap",
         [](Collision_world& w) {
             w.add_rect(0, Collision_box(0, 0, 1, 1));
             w.add_rect(1, Collision_box(1.001f, 0, 1, 1));
         },
         false},
        {"rotated box with overlapping bounds only",
         [](Collision_world& w) {
             // Turned by 45 degrees, the square of side 2 has bounds reaching 1.414 on both axes,
             // but its edge runs along x + y = 1.414. The other box starts at (1.1, 1.1), where
             // the sum is 2.2, so only the bounds overlap.
             w.add_rect(0, Collision_box(-1, -1, 2, 2), at(0, 0, pi / 4));
             w.add_rect(1, Collision_box(1.1f, 1.1f, 1, 1));
         },
         false},
        {"rotated box reaching in",
         [](Collision_world& w) {
             // The same turned square has a corner at (1.414, 0), which lies inside the box from x
             // = 1.3 to 2.3 and y = -0.2 to 0.2.
             w.add_rect(0, Collision_box(-1, -1, 2, 2), at(0, 0, pi / 4));
             w.add_rect(1, Collision_box(1.3f, -0.2f, 1, 0.4f));
         },
         true},
        {"circles exactly r1 + r2 apart",
         [](Collision_world& w) {
             // Unlike rectangles, circles need a distance strictly below the sum of the radii: 2
             // against 1 + 1 is no contact, while 1.99 in the next case is one.
             w.add_circle(0, 0, 0, 1);
             w.add_circle(1, 2, 0, 1);
         },
         false},
        {"circles overlapping",
         [](Collision_world& w) {
             w.add_circle(0, 0, 0, 1);
             w.add_circle(1, 1.99f, 0, 1);
         },
         true},
        {"circle scaled by 2 reaches twice as far",
         [](Collision_world& w) {
             // The scale turns radius 5 into 10, so contact needs a distance below 10 + 1 = 11.
             // Here it is 10.5, and 11.5 in the case after it.
             w.add_circle(0, 0, 0, 5, at(0, 0, 0, 2));
             w.add_circle(1, 10.5f, 0, 1);
         },
         true},
        {"circle scaled by 2, out of reach",
         [](Collision_world& w) {
             w.add_circle(0, 0, 0, 5, at(0, 0, 0, 2));
             w.add_circle(1, 11.5f, 0, 1);
         },
         false},
        {"circle centre on a rectangle edge",
         [](Collision_world& w) {
             // With the centre exactly on the edge the distance to the rectangle is zero, an edge
             // case for code that derives a direction from that distance.
             w.add_rect(0, Collision_box(0, 0, 10, 10));
             w.add_circle(1, 10, 5, 0.5f);
         },
         true},
        {"circle touching a rectangle edge",
         [](Collision_world& w) {
             // The circle's centre is 1 away from the edge at x = 10 and its radius is 1. Against
             // a rectangle this equality counts as contact, unlike between two circles.
             w.add_rect(0, Collision_box(0, 0, 10, 10));
             w.add_circle(1, 11, 5, 1);
         },
         true},
        {"circle off a rectangle corner",
         [](Collision_world& w) {
             // The nearest point is the corner (10, 10), at a distance of 0.8 * 1.414 = 1.13, more
             // than the radius 1. The bounds do overlap, since the circle's box starts at 9.8.
             w.add_rect(0, Collision_box(0, 0, 10, 10));
             w.add_circle(1, 10.8f, 10.8f, 1);
         },
         false},
        {"circle inside a mirrored rectangle",
         [](Collision_world& w) {
             Placement mirrored;
             // A negative scale flips the rectangle to x = -100 to 0, so the centre at x = -50 is
             // inside. The axes of a mirrored matrix must not turn inside into outside.
             mirrored.scale_x = -1;
             w.add_rect(0, Collision_box(0, 0, 100, 100), mirrored);
             w.add_circle(1, -50, 50, 1);
         },
         true},
        {"rectangle scaled to zero",
         [](Collision_world& w) {
             // A scale of zero shrinks the rectangle to the origin, which lies inside the other
             // one. A body without extent must still report nothing.
             w.add_rect(0, Collision_box(-5, -5, 10, 10), at(0, 0, 0, 0));
             w.add_rect(1, Collision_box(-5, -5, 10, 10));
         },
         false},
        {"circle scaled to zero inside a rectangle",
         [](Collision_world& w) {
             // The collapsed circle sits at the middle of the rectangle, so a test that merely
             // used radius zero would find a contact there.
             w.add_circle(0, 0, 0, 5, at(0, 0, 0, 0));
             w.add_rect(1, Collision_box(-5, -5, 10, 10));
         },
         false},
        {"circle scaled to zero inside a circle",
         [](Collision_world& w) {
             w.add_circle(0, 0, 0, 5, at(0, 0, 0, 0));
             w.add_circle(1, 0, 0, 5);
         },
         false},
    };
    for (const Case& c : cases) {
        Collision_world w;
        // Two different groups make a contact show up once; in a single group it would be reported
        // twice and the expected size would be 2.
        w.scene.set_group_pair(0, 1, 1);
        c.build(w);
        EXPECT_EQ(w.detect().size(), c.contact ? 1u : 0u) << c.name;
        // The slow reference is held to the same geometry, because the later random tests take its
        // answers as the measure.
        EXPECT_EQ(w.brute_force().size(), c.contact ? 1u : 0u) << c.name;
    }
}

// Body 0 lies at a corner of body 1 but has no extent. Bodies 1 and 2 share a group, so their
// contact is expected twice and body 0 must be in no pair.
TEST(Collision_detection, a_body_scaled_to_zero_leaves_the_others_alone) {
    Collision_world w;
    w.scene.set_group_pair(0, 0, 1);
    w.add_rect(0, Collision_box(0, 0, 10, 10), at(0, 0, 0, 0));
    w.add_rect(0, Collision_box(0, 0, 10, 10));
    w.add_circle(0, 5, 5, 2);
    EXPECT_EQ(normalized(w.detect()), (Pair_list{{1, 2}, {1, 2}}));
    // The zero scale of one body must not spread infinities or NaN into the matrix of another.
    EXPECT_TRUE(std::isfinite(w.nodes[1]->value.get_matrix().m[0]));
}

// Rotations below a parent scaled to zero leave rounding noise in the
// children's matrices; they still map the plane onto a line.
TEST(Collision_detection, shapes_below_a_parent_scaled_to_zero_never_collide) {
    // Runs through every combination of degenerate case, outer angle and inner angle, since the
    // rounding noise left in the matrix depends on both rotations.
    for (const test::Degenerate_case& c : test::degenerate_cases()) {
        for (float outer : test::degenerate_angles) {
            for (float inner : test::degenerate_angles) {
                Collision_world w;
                w.scene.set_group_pair(0, 1, 1);
                test::add_below_scaled_parent(w, c, outer, inner, collision::Collision_2d_type::collision_body);
                // The rectangle reaches 10000 units from the origin in each direction, so a
                // missing report cannot be put down to the shapes lying out of its reach.
                w.add_rect(1, Collision_box(-1e4f, -1e4f, 2e4f, 2e4f));
                // Cases marked whole act as the control: they must give two reports, which shows
                // that the setup can collide at all.
                const size_t expected = c.whole ? 2u : 0u;
                EXPECT_EQ(w.detect().size(), expected) << c.name << " " << outer << " " << inner;
                EXPECT_EQ(w.brute_force().size(), expected) << c.name << " " << outer << " " << inner;
            }
        }
    }
}

TEST(Collision_detection, obb_test_is_symmetric_and_counts_touching_corners) {
    math::Matrix4x4 a, b;
    b.set_translate(2, 2, 0);
    EXPECT_EQ(collision::Collision_detection_rect::obb_collision_test(a, Collision_box(0, 0, 2, 2), b,
                                                                       Collision_box(0, 0, 1, 1)),
              1);
    b.set_translate(2.01f, 2, 0);
    EXPECT_EQ(collision::Collision_detection_rect::obb_collision_test(a, Collision_box(0, 0, 2, 2), b,
                                                                       Collision_box(0, 0, 1, 1)),
              0);
    // Swapping the arguments must give the same answer, because the walk may hand over the two
    // bodies in either order.
    EXPECT_EQ(collision::Collision_detection_rect::obb_collision_test(b, Collision_box(0, 0, 1, 1), a,
                                                                       Collision_box(0, 0, 2, 2)),
              0);
}

TEST(Collision_detection, circle_bounds_scale_with_the_transform) {
    Collision_world w;
    // The scale applies to the local centre as well as the radius: the centre lands at 10 + 2 * 1
    // = 12 and the radius becomes 10. The box therefore starts at x = 2 and y = -10 and is 20
    // wide.
    Test_reference c = w.add_circle(0, 1, 0, 5, at(10, 0, 0, 2));
    Collision_box box = test::Test_scene::Tree::shape_bounds(c.shape).box;
    EXPECT_FLOAT_EQ(box.x, 2);
    EXPECT_FLOAT_EQ(box.width, 20);
    EXPECT_FLOAT_EQ(box.y, -10);
}

TEST(Collision_detection, trees_are_balanced_and_bound_their_children) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> pos(-500, 500), size(1, 30);
    // The counts take in a single body, the smallest splits, an odd count just above a power of
    // two and a large tree.
    for (unsigned count : {1u, 2u, 3u, 17u, 1000u}) {
        Collision_world w;
        std::vector<test::Test_shape*> shapes;
        for (unsigned i = 0; i < count; ++i)
            shapes.push_back(w.add_rect(0, Collision_box(0, 0, size(random), size(random)), at(pos(random), pos(random)))
                                 .shape);
        test::Test_scene::Tree::Group_tree tree;
        tree.construct(shapes.data(), count);
        unsigned leaves = 0, depth = 0;
        // Node 0 is the root. The walk keeps its own stack and carries the depth along with each
        // node.
        std::vector<std::pair<uint32_t, unsigned>> stack{{0, 0}};
        while (!stack.empty()) {
            auto [node, d] = stack.back();
            stack.pop_back();
            depth = std::max(depth, d);
            if (tree.is_leaf(node)) {
                ++leaves;
                continue;
            }
            for (int c = 0; c < 2; ++c) {
                uint32_t child = tree.child(node, c);
                const Collision_box& outer = tree.bounds(node);
                const Collision_box& inner = tree.bounds(child);
                // Right and top edges go through width and height: an ulp off.
                const float slack = 1e-3f;
                // Left and bottom edges are stored as they are, so they are compared without
                // slack; a parent may not start even slightly inside its child.
                EXPECT_LE(outer.x, inner.x);
                EXPECT_LE(outer.y, inner.y);
                EXPECT_GE(outer.x + outer.width + slack, inner.x + inner.width);
                EXPECT_GE(outer.y + outer.height + slack, inner.y + inner.height);
                stack.push_back({child, d + 1});
            }
        }
        // One leaf per body means that no body was lost or entered twice in the splits.
        EXPECT_EQ(leaves, count);
        // Halving gives a depth of about log2 of the count, with one level to spare: 1000 bodies
        // allow 10 + 1 = 11 and 17 bodies allow 5 + 1 = 6.
        EXPECT_LE(depth, static_cast<unsigned>(std::ceil(std::log2(static_cast<double>(count)))) + 1) << count;
    }
}

TEST(Collision_detection, a_nested_pass_inside_a_report_keeps_the_outer_pass_whole) {
    // The pass takes its receiver as a type and calls a static function, so the state must be
    // static too. A local class cannot have static data members, which is why each value lives
    // inside a function.
    struct Nested {
        static Collision_world*& world() {
            static Collision_world* w = nullptr;
            return w;
        }
        static int& depth() {
            static int d = 0;
            return d;
        }
        static Pair_list& log() {
            static Pair_list l;
            return l;
        }
        static void on_collision(test::Test_shape* a, test::Test_shape* b) {
            // Reports of the nested pass are dropped here. Without this check each of them would
            // start another pass and the recursion would not end.
            if (depth() > 0) return;
            log().push_back({a->owner->id, b->owner->id});
            // The depth must be raised before the inner pass starts and lowered after it returns,
            // so that the next outer report is logged again.
            ++depth();
            world()->scene.collision_detection_all<Nested>();
            --depth();
        }
    };
    Collision_world w;
    // Must be set before the pass, since on_collision() dereferences it on the first report.
    Nested::world() = &w;
    w.scene.set_group_pair(0, 1, 1);
    for (int i = 0; i < 20; ++i) {
        // Bodies are 10 wide and 6 apart, so neighbours overlap by 4 and the next but one is 2
        // clear. Groups alternate along the row, so 20 bodies give 19 reportable pairs.
        w.add_rect(i % 2, Collision_box(0, 0, 10, 10), at(static_cast<float>(i * 6), 0));
    }
    Pair_list plain = normalized(w.detect());
    w.scene.collision_detection_all<Nested>();
    EXPECT_EQ(normalized(Nested::log()), plain);
    EXPECT_EQ(plain.size(), 19u);
    // Every tree taken, by the outer pass or the nested ones, went back.
    EXPECT_EQ(w.scene.tree.idle_count(), w.scene.tree.tree_count());
}

// The tree walk must find exactly the pairs that testing every pair finds.
TEST(Collision_detection, random_scenes_match_brute_force) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer makes each scene slower to run, so fewer of them are tried in that
    // build.
    const int scenes = 400;
#else
    const int scenes = 3000;
#endif
    const unsigned seed = 20261215;
    std::printf("collision cross-check: seed %u, %d scenes\n", seed, scenes);
    std::mt19937 random(seed);
    // A new distribution for each call keeps no state between draws, so the sequence depends on
    // the generator alone.
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    // Yields 0 to n - 1 and needs n of at least 1. A test such as below(4) == 0 is thus true about
    // once in four times.
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    size_t total_pairs = 0;
    for (int scene = 0; scene < scenes; ++scene) {
        Collision_world w;
        int groups = 1 + below(4);
        // About a third of the pairs are left unregistered, and a fifth of the registered ones are
        // disabled, so both ways of having no pair are mixed in. Starting b at a includes groups
        // paired with themselves.
        for (int a = 0; a < groups; ++a)
            for (int b = a; b < groups; ++b)
                if (below(3) != 0) w.scene.set_group_pair(a, b, below(5) != 0 ? 1 : 0);
        // The count runs from 0 to 79, so empty worlds and worlds of one body occur as well.
        int count = below(80);
        // The bodies spread over -extent to extent, so a small value gives crowded scenes and a
        // large one sparse scenes.
        float extent = uniform(20, 400);
        std::vector<geometry::Transform_2d::Reference> parents;
        for (int i = 0; i < 3; ++i) parents.push_back(w.new_transform(at(uniform(-extent, extent), 0, uniform(-pi, pi), uniform(0.5f, 2))));
        for (int i = 0; i < count; ++i) {
            // One body in ten is scaled to zero. If the next line then gives it a y scale of its
            // own, it becomes flat along one axis instead of a point.
            Placement p = at(uniform(-extent, extent), uniform(-extent, extent), uniform(-pi, pi),
                             below(10) == 0 ? 0.0f : uniform(0.25f, 3));
            if (below(4) == 0) p.scale_y = uniform(0.25f, 3);
            if (below(8) == 0) p.scale_x = -p.scale_x;
            // A fifth of the bodies hang below one of three rotated and scaled parents, so their
            // world transform is a product of two. The rest get an empty reference and stand
            // alone.
            geometry::Transform_2d::Reference parent = below(5) == 0 ? parents[below(3)] : geometry::Transform_2d::Reference();
            Test_reference r;
            if (below(2) == 0) {
                r = w.add(collision::Collision_2d_shape_type::rect, collision::Collision_2d_type::collision_body,
                          below(groups), p, parent);
                // The shape data is set after w.add() has already linked the body, so the pass has
                // to read it when it runs and not when the body joins.
                r.get_rect()->rect = Collision_box(uniform(-20, 5), uniform(-20, 5), uniform(0, 40), uniform(0, 40));
            } else {
                r = w.add(collision::Collision_2d_shape_type::circle, collision::Collision_2d_type::collision_body,
                          below(groups), p, parent);
                r.get_circle()->center = math::Vector2(uniform(-10, 10), uniform(-10, 10));
                r.get_circle()->radius = uniform(0, 25);
            }
        }
        Pair_list tree = normalized(w.detect());
        Pair_list brute = normalized(w.brute_force());
        // Comparing whole sorted lists catches missing pairs, false ones and a wrong number of
        // duplicates. The first bad scene ends the test, and the message names it.
        ASSERT_EQ(tree, brute) << "seed " << seed << ", scene " << scene;
        total_pairs += brute.size();
    }
    // Two empty lists are equal too; an average above one pair per scene keeps the comparison from
    // passing on nothing.
    EXPECT_GT(total_pairs, static_cast<size_t>(scenes));  // the scenes do collide
}

namespace {

using Tree = test::Test_scene::Tree;

// The tree a plain recursive median split builds: halves by descending centre
// along the longer side (ties in shape order), the first half first.
struct Expected_node {
    // Holds right and top next to the box, so that exact comparison need not recompute them from
    // width and height.
    collision::Collision_bounds bounds;
    // Set on leaves and null on inner nodes; the walk and the comparison tell them apart by this.
    test::Test_shape* shape = nullptr;
    // Empty on a leaf and two long on an inner node. Only the root made for a single body has one
    // child, its leaf.
    std::vector<Expected_node> children;
};

collision::Collision_bounds union_of(const std::vector<collision::Collision_bounds>& boxes,
                                     const std::vector<unsigned>& ids) {
    // Starts from the first box, so ids must not be empty.
    float left = boxes[ids[0]].box.x, right = boxes[ids[0]].right;
    float bottom = boxes[ids[0]].box.y, top = boxes[ids[0]].top;
    for (unsigned id : ids) {
        const collision::Collision_bounds& b = boxes[id];
        left = std::min(left, b.box.x);
        right = std::max(right, b.right);
        bottom = std::min(bottom, b.box.y);
        top = std::max(top, b.top);
    }
    // Builds from the four edges and lets the constructor derive width and height. Rounding then
    // happens once, and equality with the tree under test can be exact.
    return collision::Collision_bounds(left, bottom, right, top);
}

Expected_node expected_tree(const std::vector<test::Test_shape*>& shapes,
                            const std::vector<collision::Collision_bounds>& boxes, std::vector<unsigned> ids) {
    Expected_node node;
    node.bounds = union_of(boxes, ids);
    // A single body gets a root without a shape around its leaf. Comparison looks through this
    // extra node, and in the walk it opens into just one pair, so the report order does not
    // change.
    if (ids.size() == 1) {
        node.children.push_back(Expected_node{boxes[ids[0]], shapes[ids[0]], {}});
        return node;
    }
    // Splits along y only if the height is strictly larger, so a square node splits along x.
    bool along_y = node.bounds.box.width < node.bounds.box.height;
    auto center = [&](unsigned id) {
        const Collision_box& b = boxes[id].box;
        return along_y ? b.y + 0.5f * b.height : b.x + 0.5f * b.width;
    };
    std::sort(ids.begin(), ids.end(), [&](unsigned a, unsigned b) {
        // Larger centres come first. The index decides between equal centres, which makes the
        // order total and the result of std::sort the same every time.
        return center(a) != center(b) ? center(a) > center(b) : a < b;
    });
    // Division rounds down, so the extra body goes to the second half: 5 bodies split into 2 and
    // 3.
    size_t m = ids.size() / 2;
    std::vector<unsigned> first(ids.begin(), ids.begin() + m), second(ids.begin() + m, ids.end());
    // A half of one body becomes a leaf directly, so the recursive call gets at least two ids and
    // the one-child root cannot appear further down.
    for (const std::vector<unsigned>& half : {first, second}) {
        if (half.size() == 1)
            node.children.push_back(Expected_node{boxes[half[0]], shapes[half[0]], {}});
        else
            node.children.push_back(expected_tree(shapes, boxes, half));
    }
    return node;
}

// A group tree against the expected one; the tree of one body is that body's leaf.
void expect_same_tree(const Tree::Group_tree& tree, uint32_t node, const Expected_node& expected,
                      const std::string& where) {
    // Looks through the one-child root, because the tree under test has a leaf as node 0 when it
    // holds one body.
    const Expected_node& e = expected.children.size() == 1 ? expected.children[0] : expected;
    const collision::Collision_bounds& b = tree.walk_bounds(node);
    // Edges are compared for exact equality, without tolerance: a tree that mends its old order
    // must end with the same bits as one built anew.
    EXPECT_EQ(b.box.x, e.bounds.box.x) << where;
    EXPECT_EQ(b.box.y, e.bounds.box.y) << where;
    EXPECT_EQ(b.box.width, e.bounds.box.width) << where;
    EXPECT_EQ(b.box.height, e.bounds.box.height) << where;
    EXPECT_EQ(b.right, e.bounds.right) << where;
    EXPECT_EQ(b.top, e.bounds.top) << where;
    // Has to hold before anything else is read: a mismatch would ask a leaf for children or an
    // inner node for a shape. ASSERT leaves just this call, so sibling branches are still
    // compared.
    ASSERT_EQ(tree.is_leaf(node), e.shape != nullptr) << where;
    if (tree.is_leaf(node)) {
        EXPECT_EQ(tree.shape(node), e.shape) << where;
        return;
    }
    ASSERT_EQ(e.children.size(), 2u) << where;
    for (int c = 0; c < 2; ++c)
        expect_same_tree(tree, tree.child(node, c), e.children[c], where + "/" + std::to_string(c));
}

Expected_node expected_group_tree(const std::vector<test::Test_shape*>& shapes) {
    std::vector<collision::Collision_bounds> boxes;
    for (test::Test_shape* s : shapes) boxes.push_back(Tree::shape_bounds(s));
    // The ids follow the order of the shapes given, so equal centres are settled by list order. At
    // least one shape is needed, as union_of() reads the first id.
    std::vector<unsigned> ids(shapes.size());
    for (unsigned i = 0; i < ids.size(); ++i) ids[i] = i;
    return expected_tree(shapes, boxes, ids);
}

// The reports of walking two expected trees, in the order the walk makes
// them: node pairs from a stack, the larger node opened, second child first.
void expected_walk(const Expected_node& root_a, const Expected_node& root_b, Pair_list& out) {
    // The last pair pushed is the first one taken. Children go on in order, so the second child is
    // followed to its end before the first.
    std::vector<std::pair<const Expected_node*, const Expected_node*>> stack{{&root_a, &root_b}};
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        const collision::Collision_bounds& ab = a->bounds;
        const collision::Collision_bounds& bb = b->bounds;
        // The comparisons are strict, so nodes that merely touch are still opened and the exact
        // test decides. A NaN edge makes them false, and the pair is kept as well.
        if (bb.right < ab.box.x || ab.right < bb.box.x || bb.top < ab.box.y || ab.top < bb.box.y) continue;
        bool a_leaf = a->shape != nullptr, b_leaf = b->shape != nullptr;
        // Opens a if b is a leaf or if b has the smaller sum of width and height. On a tie b is
        // opened: 10 + 10 against 5 + 15 leaves a closed.
        if (!a_leaf && (b_leaf || bb.box.width + bb.box.height < ab.box.width + ab.box.height)) {
            for (const Expected_node& c : a->children) stack.push_back({&c, b});
        } else if (!b_leaf) {
            // When a tree is walked against itself, this leads to two bodies meeting as (p, q) and
            // as (q, p), which is where the double reports within one group come from. A body
            // meeting itself is skipped below.
            for (const Expected_node& c : b->children) stack.push_back({a, &c});
        } else if (a->shape != b->shape) {
            test::Test_shape* s = a->shape;
            test::Test_shape* t = b->shape;
            // The test on <= also swaps equal types, which puts the body from the second tree,
            // that of the larger group, first. With different types the smaller one ends up first.
            if (t->shape_type <= s->shape_type) std::swap(s, t);
            if (Tree::touches(s, t)) out.push_back({s->owner->id, t->owner->id});
        }
    }
}

// What a pass over the space list (already in group order) must report, in order.
Pair_list expected_reports(Collision_world& w) {
    // Each run is a stretch of neighbours with the same group. The list must already be in group
    // order, or a group would break into several runs with a tree each; callers therefore run
    // detect() first.
    std::vector<std::pair<int, std::vector<test::Test_shape*>>> runs;
    test::Test_scene::List& list = w.scene.get_space_list(w.scene.current_space_index);
    // The list is a ring closed by its sentinel, so an empty list ends at once.
    for (auto* n = list.sentinel()->next; n != list.sentinel(); n = n->next) {
        if (runs.empty() || runs.back().first != n->owner->group_id) runs.push_back({n->owner->group_id, {}});
        runs.back().second.push_back(n->owner);
    }
    std::vector<Expected_node> trees;
    for (auto& run : runs) trees.push_back(expected_group_tree(run.second));
    Pair_list out;
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i; j < runs.size(); ++j) {
            // Runs ascend by group and j starts at i, so the lookup always goes from the smaller
            // group to the larger, the way pairs are stored. Using find() avoids creating entries
            // in the map under test.
            auto outer = w.scene.group_pairs.find(runs[i].first);
            if (outer == w.scene.group_pairs.end()) continue;
            auto inner = outer->second.find(runs[j].first);
            if (inner != outer->second.end() && inner->second.enabled != 0) expected_walk(trees[i], trees[j], out);
        }
    return out;
}

}  // namespace

// A tree keeps its leaf order from the pass before and mends only what
// moved; after small moves, jumps, regroupings on a grid (equal centres)
// and changes of the body count it must still be exactly the median split.
TEST(Collision_detection, trees_are_exactly_the_median_split_pass_after_pass) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> pos(-300, 300), size(1, 40), angle(-pi, pi), unit(0, 1);
    for (unsigned count : {1u, 2u, 3u, 5u, 64u, 1000u}) {
        Collision_world w;
        std::vector<test::Test_shape*> shapes;
        auto add = [&](unsigned i) {
            // A coarse grid in part of the scene gives equal centres.
            Placement p = i % 3 == 0 ? at(std::round(pos(random) / 50) * 50, std::round(pos(random) / 50) * 50)
                                     : at(pos(random), pos(random), angle(random), i % 5 == 0 ? 2.0f : 1.0f);
            if (i % 4 == 0)
                shapes.push_back(w.add_circle(0, 0, 0, size(random) / 2, p).shape);
            else
                shapes.push_back(w.add_rect(0, Collision_box(0, 0, size(random), size(random)), p).shape);
        };
        for (unsigned i = 0; i < count; ++i) add(i);
        // One tree lives through all passes of a count. Made inside the loop, it would have no
        // earlier leaf order to mend.
        Tree::Group_tree tree;
        for (int pass = 0; pass < 40; ++pass) {
            // Mostly small steps; now and then a jump, a turn of the whole
            // scene (every node changes its axis), or one body more or less.
            int kind = pass % 10;
            for (auto& node : w.nodes) {
                geometry::Transform_2d& t = node->value;
                // About a fifth of the bodies jump anywhere in the scene, while the others fall
                // through to the small step.
                if (kind == 9 && unit(random) < 0.2f) {
                    t.x = pos(random);
                    t.y = pos(random);
                } else if (kind == 7) {
                    // Exchanging x and y mirrors the scene across its diagonal, so what was the
                    // longer side of a node becomes the shorter one.
                    std::swap(t.x, t.y);
                } else {
                    // Steps of up to 3 units in a scene 600 wide leave most of the earlier order
                    // valid, which is the case mending is meant for.
                    t.x += pos(random) / 100;
                    t.y += pos(random) / 100;
                    t.angle += angle(random) / 20;
                }
                if (t.matrix_dirty == 0) t.change();
            }
            // Taking a body from the middle shifts the index of those behind it. The last body is
            // kept, because the expected tree cannot be built from nothing.
            if (kind == 5 && shapes.size() > 1) shapes.erase(shapes.begin() + static_cast<long>(shapes.size() / 2));
            if (kind == 6) add(static_cast<unsigned>(shapes.size()));
            tree.construct(shapes.data(), static_cast<uint32_t>(shapes.size()));
            // The expected tree is built from nothing in each pass, so it cannot inherit a mistake
            // from the pass before.
            expect_same_tree(tree, 0, expected_group_tree(shapes),
                             std::to_string(count) + " shapes, pass " + std::to_string(pass));
        }
    }
}

// The reports, in their order, are those of the median split trees walked
// pair by pair, pass after pass, while bodies move, join, leave and change
// group.
TEST(Collision_detection, reports_come_in_the_order_of_the_walk) {
    std::mt19937 random(23);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int scene = 0; scene < 20; ++scene) {
        Collision_world w;
        w.scene.set_group_pair(0, 1, 1);
        w.scene.set_group_pair(1, 1, 1);
        w.scene.set_group_pair(2, 2, 1);
        // Groups 0 and 2 are paired in about half of the scenes, so some runs in the list are
        // skipped between others that are walked.
        w.scene.set_group_pair(0, 2, below(2));
        float extent = uniform(50, 400);
        auto add = [&]() {
            Placement p = at(uniform(-extent, extent), uniform(-extent, extent), uniform(-pi, pi));
            if (below(2) == 0)
                w.add_circle(below(3), 0, 0, uniform(1, 20), p);
            else
                w.add_rect(below(3), Collision_box(-10, -10, uniform(2, 30), uniform(2, 30)), p);
        };
        for (int i = 0, n = 20 + below(300); i < n; ++i) add();
        for (int pass = 0; pass < 12; ++pass) {
            // The pass leaves the list as a stable sort by group does.
            std::vector<test::Test_shape*> sorted;
            test::Test_scene::List& list = w.scene.get_space_list(0);
            // Copies the list before the pass, since detect() reorders it in place.
            for (auto* n = list.sentinel()->next; n != list.sentinel(); n = n->next) sorted.push_back(n->owner);
            // Stability matters: list order breaks ties between equal centres, so a different
            // order within a group would change the tree and the reports.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](test::Test_shape* a, test::Test_shape* b) { return a->group_id < b->group_id; });
            Pair_list reports = w.detect();
            std::vector<test::Test_shape*> after;
            for (auto* n = list.sentinel()->next; n != list.sentinel(); n = n->next) after.push_back(n->owner);
            ASSERT_EQ(after, sorted) << "scene " << scene << ", pass " << pass;
            // This comes after the check of the list, because expected_reports() reads the list as
            // the pass left it and depends on its group order.
            ASSERT_EQ(reports, expected_reports(w)) << "scene " << scene << ", pass " << pass;
            for (auto& node : w.nodes) {
                node->value.x += uniform(-3, 3);
                node->value.y += uniform(-3, 3);
                node->value.angle += uniform(-0.2f, 0.2f);
                if (node->value.matrix_dirty == 0) node->value.change();
            }
            // In turns of four passes, one adds a body, one unlinks a body and one regroups; the
            // first only moves them. The list therefore changes between passes in different ways.
            if (pass % 4 == 1) add();
            // The body leaves the space list but stays in w.shapes, so its absence from the
            // reports rests on the list alone.
            if (pass % 4 == 2) w.shapes[static_cast<size_t>(below(static_cast<int>(w.shapes.size())))]->space_link.unlink();
            // New groups run from -1 to 2. No pair is registered for -1, so such a body sorts to
            // the front and reports nothing until it is regrouped.
            if (pass % 4 == 3)
                for (int k = 0; k < 5; ++k)
                    w.shapes[static_cast<size_t>(below(static_cast<int>(w.shapes.size())))]->group_id = below(4) - 1;
        }
    }
}

// Bodies placed, sized or scaled by infinities and NaN, turning so and back
// from pass to pass, keep every pair of ordinary bodies found.
TEST(Collision_detection, bodies_without_finite_bounds_leave_the_others_found) {
    std::mt19937 random(5);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Collision_world w;
    w.scene.set_group_pair(0, 0, 1);
    w.scene.set_group_pair(0, 1, 1);
    for (int i = 0; i < 80; ++i) {
        Placement p = at(uniform(-100, 100), uniform(-100, 100), uniform(-pi, pi));
        if (i % 2 == 0)
            w.add_circle(i % 3 == 0 ? 1 : 0, 0, 0, uniform(1, 15), p);
        else
            w.add_rect(i % 3 == 0 ? 1 : 0, Collision_box(-5, -5, uniform(2, 20), uniform(2, 20)), p);
    }
    const float hostile[] = {nan, inf, -inf};
    for (int pass = 0; pass < 12; ++pass) {
        // Marks the bodies with finite transforms in this pass. Those outside the step of seven
        // are left untouched and stay true.
        std::vector<bool> plain(w.shapes.size(), true);
        // Every seventh body takes part, 12 of the 80, spread over both groups and both shape
        // types.
        for (size_t i = 0; i < w.shapes.size(); i += 7) {
            geometry::Transform_2d& t = w.nodes[i]->value;
            float value = hostile[(i + static_cast<size_t>(pass)) % 3];
            // The case moves on by one each pass, so bad values pile up in a body until the
            // default case puts all three fields right. Body 0 is bad in passes 0 to 2 and
            // ordinary again in pass 3.
            switch ((i / 7 + static_cast<size_t>(pass)) % 4) {
                case 0: t.x = value; break;
                case 1: t.scale_y = value; break;
                case 2: t.angle = value; break;
                default: t.x = uniform(-100, 100), t.scale_y = 1, t.angle = 0; break;
            }
            if (t.matrix_dirty == 0) t.change();
            plain[i] = (i / 7 + static_cast<size_t>(pass)) % 4 == 3;
        }
        // Drops pairs that involve a body with a bad transform, so the test makes no claim about
        // those. What is left must still match exactly.
        auto ordinary = [&](Pair_list pairs) {
            Pair_list out;
            for (auto& p : normalized(pairs))
                if (plain[static_cast<size_t>(p.first)] && plain[static_cast<size_t>(p.second)]) out.push_back(p);
            return out;
        };
        Pair_list found = ordinary(w.detect());
        EXPECT_EQ(found, ordinary(w.brute_force())) << "pass " << pass;
        // Guards against agreement on nothing: ordinary bodies do overlap in every pass.
        EXPECT_FALSE(found.empty());
    }
}

// The body list is sorted only when it is out of group order: a body that
// changes group after a pass must still be found under its new group.
TEST(Collision_detection, a_body_that_changes_group_is_sorted_anew) {
    Collision_world w;
    w.scene.set_group_pair(1, 2, 1);
    Test_reference a = w.add_rect(1, Collision_box(0, 0, 10, 10), at(0, 0));
    Test_reference b = w.add_rect(1, Collision_box(0, 0, 10, 10), at(5, 0));
    w.add_rect(2, Collision_box(0, 0, 10, 10), at(100, 0));
    // Both bodies of group 1 overlap, but that group is not paired with itself, and the body of
    // group 2 is far off at x = 100. This pass leaves the list sorted as 1, 1, 2.
    EXPECT_TRUE(w.detect().empty());
    a->group_id = 2;  // the list now reads groups 2, 1, 2
    b->group_id = 1;
    // Body 0 now has the larger group and is named first. Trusting the earlier order would split
    // group 2 into two runs and could miss this pair.
    EXPECT_EQ(w.detect(), (Pair_list{{0, 1}}));
    EXPECT_EQ(normalized(w.detect()), normalized(w.brute_force()));
}

// With no pair enabled a pass reports nothing and builds no tree; once a pair
// is enabled the reports, in order, are those of a world that had it all along,
// groups changed in between included.
TEST(Collision_detection, a_pass_without_an_enabled_pair_builds_nothing) {
    auto build = [](Collision_world& w) {
        // Few distinct places: centres tie, and ties go by list order.
        std::mt19937 random(11);
        // Four values per axis make 16 places for 40 bodies, so shared centres are certain.
        std::uniform_int_distribution<int> pos(0, 3);
        for (int i = 0; i < 40; ++i)
            w.add_rect(1 + i % 3, Collision_box(0, 0, 20, 20), at(10.0f * pos(random), 10.0f * pos(random)));
    };
    auto regroup = [](Collision_world& w, size_t first) {
        // Maps group 1 to 2, 2 to 1 and 3 to itself, for every fourth body from first on. The same
        // call on both worlds keeps them alike.
        for (size_t i = first; i < w.shapes.size(); i += 4) w.shapes[i]->group_id = 3 - w.shapes[i]->group_id % 3;
    };
    // Covers both ways of having nothing to test: no pair registered at all, and a pair registered
    // but switched off.
    for (int disabled : {0, 1}) {
        Collision_world w, always;
        build(w);
        build(always);
        always.scene.set_group_pair(1, 2, 1);
        always.scene.set_group_pair(2, 2, 1);
        if (disabled == 1) w.scene.set_group_pair(1, 2, 0);
        EXPECT_TRUE(w.detect().empty());
        always.detect();
        regroup(w, 0);
        regroup(always, 0);
        EXPECT_TRUE(w.detect().empty());
        always.detect();
        // Checked after two passes and a regrouping, while the pair is still off, so neither has
        // taken a tree.
        EXPECT_EQ(w.scene.tree.tree_count(), 0u) << disabled;
        regroup(w, 1);
        regroup(always, 1);
        w.scene.set_group_pair(1, 2, 1);
        w.scene.set_group_pair(2, 2, 1);
        Pair_list reports = w.detect();
        EXPECT_FALSE(reports.empty());
        // The lists are compared unsorted. Ties follow list order, so this world's body list must
        // end up ordered like that of the world that tested pairs in every pass.
        EXPECT_EQ(reports, always.detect()) << disabled;
        EXPECT_EQ(normalized(reports), normalized(w.brute_force()));
    }
}

// A body far off the screen, or one enormous along one axis, with finite
// bounds: every pair among the ordinary bodies beside it is still found,
// pass after pass, in a group pair of two groups and in a group with itself.
TEST(Collision_detection, far_off_or_huge_bodies_leave_every_pair_found) {
    // The body's place, and its rectangle in its own units. The huge ones
    // reach far out from edges near the origin: the exact test compares the
    // others in the huge body's units, which must not round near its edges.
    struct Far {
        const char* name;
        float x, y;
        Collision_box rect;
    } far_cases[] = {
        {"y = 1e9", 0, 1e9f, {0, 0, 10, 10}},
        {"y = -1e9", 0, -1e9f, {0, 0, 10, 10}},
        {"y = 7e8", 0, 7e8f, {0, 0, 10, 10}},
        {"y = -7e8", 0, -7e8f, {0, 0, 10, 10}},
        {"y = 2^31", 0, 2147483648.0f, {0, 0, 10, 10}},
        {"y = -2^31", 0, -2147483648.0f, {0, 0, 10, 10}},
        {"x = 1e9", 1e9f, 0, {0, 0, 10, 10}},
        {"x = -1e9", -1e9f, 0, {0, 0, 10, 10}},
        {"x = y = -1e9", -1e9f, -1e9f, {0, 0, 10, 10}},
        {"y = -3e38", 0, -3e38f, {0, 0, 10, 10}},
        {"1e9 tall", 0, 0, {0, 0, 10, 1e9f}},
        {"1e9 tall, downwards", 0, 0, {0, -1e9f, 10, 1e9f}},
        {"1e9 wide, leftwards", 0, 0, {-1e9f, 0, 1e9f, 10}},
        {"1e30 wide", 0, 0, {-5e29f, 0, 1e30f, 10}},
    };
    std::mt19937 random(20261218);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    for (const Far& far : far_cases) {
        // Turns false at the first mismatch and ends the remaining scenes and passes of this case;
        // the next case starts with it true again.
        bool whole = true;
        for (int scene = 0; scene < 20 && whole; ++scene) {
            Collision_world w;
            w.scene.set_group_pair(0, 1, 1);
            // Group 1 is paired with itself in odd scenes only, so a far body is met both with and
            // without a self pair.
            w.scene.set_group_pair(1, 1, scene % 2);
            // Ten overlapping pairs near the origin, then others at random.
            float ox = uniform(-300, 300), oy = uniform(-300, 300);
            for (int i = 0; i < 10; ++i) {
                // The two bodies of a pair overlap in a square of 5 by 5, and the next pair starts
                // 15 units after this one ends. That makes ten contacts certain, whatever is added
                // at random.
                float x = ox + 30.0f * static_cast<float>(i);
                w.add_rect(0, Collision_box(0, 0, 10, 10), at(x, oy));
                w.add_rect(1, Collision_box(0, 0, 10, 10), at(x + 5, oy + 5));
            }
            // The first scene has no extra bodies and the last has 76, so trees of quite different
            // depth are covered.
            for (int i = 0, n = scene * 4; i < n; ++i) {
                Placement p = at(uniform(-300, 300), uniform(-300, 300), uniform(-pi, pi));
                if (i % 2 == 0)
                    w.add_circle(i % 3 == 0 ? 0 : 1, 0, 0, uniform(1, 20), p);
                else
                    w.add_rect(i % 3 == 0 ? 0 : 1, Collision_box(-5, -5, uniform(2, 30), uniform(2, 30)), p);
            }
            // One or a few far bodies among them, of either group.
            for (int k = 0, n = 1 + scene % 3; k < n; ++k)
                w.add_rect((scene + k) % 2, far.rect, at(far.x, far.y));
            for (int pass = 0; pass < 3 && whole; ++pass) {
                // Both lists include pairs with the far bodies, so these too must be found exactly
                // as brute force finds them.
                Pair_list found = normalized(w.detect()), brute = normalized(w.brute_force());
                // The first miss of each case is enough to show it.
                whole = found == brute && found.size() >= 10u;
                EXPECT_EQ(found, brute) << far.name << ", scene " << scene << ", pass " << pass;
                EXPECT_GE(found.size(), 10u) << far.name;
                for (auto& node : w.nodes) {
                    // Two moves of at most 1 per body narrow the overlap of 5 by at most 4, so the
                    // ten pairs still touch in the third pass. At 1e9 a float's step is 64, so
                    // such an x does not change.
                    node->value.x += uniform(-1, 1);
                    if (node->value.matrix_dirty == 0) node->value.change();
                }
            }
        }
    }
}
