#pragma once
// Bodies and touch areas on real transforms, with owners that record what
// reaches them; free of gtest so the benchmark shares it.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "collision/collision_scene_template.h"
#include "geometry/transform_2d_pool.h"

namespace zlt::test {

struct Test_owner {
    int id = 0;
    int consume = 0;  // clears the touch's continue flag when touched
};

struct Test_touch {
    int flag = 1;
    std::vector<int> order;
};

using Test_scene = collision::Collision_scene_template<Test_owner>;
using Test_shape = Test_scene::Collision_2d;
using Test_reference = Test_scene::Collision_2d_reference;
using Pair_list = std::vector<std::pair<int, int>>;

struct Touch_record {
    static int on_touch(Test_owner* owner, void* touch) {
        Test_touch* t = static_cast<Test_touch*>(touch);
        t->order.push_back(owner->id);
        if (owner->consume != 0) t->flag = 0;
        return t->flag;
    }
};

// Collects every report as (first owner, second owner).
struct Collision_record {
    static Pair_list*& log() {
        static Pair_list* list = nullptr;
        return list;
    }
    static void on_collision(Test_shape* a, Test_shape* b) {
        if (log() != nullptr) log()->push_back({a->owner->id, b->owner->id});
    }
};

struct Placement {
    float x = 0, y = 0, angle = 0, scale_x = 1, scale_y = 1;
};

class Collision_world {
public:
    Test_scene scene;
    geometry::Transform_2d_pool transforms;
    std::deque<Test_owner> owners;
    std::vector<Test_reference> shapes;
    std::vector<geometry::Transform_2d::Reference> nodes;

    geometry::Transform_2d::Reference new_transform(const Placement& p) {
        geometry::Transform_2d t;
        t.x = p.x;
        t.y = p.y;
        t.angle = p.angle;
        t.scale_x = p.scale_x;
        t.scale_y = p.scale_y;
        geometry::Transform_2d::Reference node = transforms.new_item(t);
        nodes.push_back(node);
        return node;
    }

    // Transforms nested one below the other, the first outermost; returns the innermost.
    geometry::Transform_2d::Reference nest(std::initializer_list<Placement> chain) {
        geometry::Transform_2d::Reference outer;
        for (const Placement& p : chain) {
            geometry::Transform_2d::Reference node = new_transform(p);
            if (outer.is_available()) outer->add_child(node);
            outer = node;
        }
        return outer;
    }

    // A shape on its own transform; bodies join the space list of space 0,
    // touch areas the GUI list.
    Test_reference add(collision::Collision_2d_shape_type::Enum shape, collision::Collision_2d_type::Enum type,
                       int group, const Placement& p, geometry::Transform_2d::Reference parent = {}) {
        Test_reference r = scene.new_item(shape, type);
        geometry::Transform_2d::Reference node = new_transform(p);
        if (parent.is_available()) parent->add_child(node);
        r.set_transform_2d(node);
        owners.push_back(Test_owner());
        owners.back().id = static_cast<int>(owners.size()) - 1;
        r->owner = &owners.back();
        r->group_id = group;
        if (type == collision::Collision_2d_type::touch_area)
            scene.get_gui_space_list(0).push_back(r->space_link);
        else
            scene.get_space_list(0).push_back(r->space_link);
        shapes.push_back(r);
        return r;
    }

    Test_reference add_rect(int group, collision::Collision_box box, const Placement& p = Placement(),
                            collision::Collision_2d_type::Enum type = collision::Collision_2d_type::collision_body) {
        Test_reference r = add(collision::Collision_2d_shape_type::rect, type, group, p);
        r.get_rect()->rect = box;
        return r;
    }

    Test_reference add_circle(int group, float cx, float cy, float radius, const Placement& p = Placement(),
                              collision::Collision_2d_type::Enum type = collision::Collision_2d_type::collision_body) {
        Test_reference r = add(collision::Collision_2d_shape_type::circle, type, group, p);
        r.get_circle()->center = math::Vector2(cx, cy);
        r.get_circle()->radius = radius;
        return r;
    }

    Pair_list detect() {
        Pair_list out;
        Collision_record::log() = &out;
        scene.collision_detection_all<Collision_record>();
        Collision_record::log() = nullptr;
        return out;
    }

    // Every pair of bodies of every enabled group pair, tested exactly with no
    // tree: a pair of one group is tried in both orders, as the tree walk does.
    Pair_list brute_force() {
        Pair_list out;
        std::vector<Test_shape*> bodies;
        Test_scene::List& list = scene.get_space_list(scene.current_space_index);
        for (auto* n = list.sentinel()->next; n != list.sentinel(); n = n->next) bodies.push_back(n->owner);
        for (Test_shape* s : bodies) {
            for (Test_shape* t : bodies) {
                if (s == t) continue;
                int a = std::min(s->group_id, t->group_id), b = std::max(s->group_id, t->group_id);
                auto outer = scene.group_pairs.find(a);
                if (outer == scene.group_pairs.end()) continue;
                auto inner = outer->second.find(b);
                if (inner == outer->second.end() || inner->second.enabled == 0) continue;
                // Pairs of two groups once, from the smaller group's side.
                if (s->group_id > t->group_id) continue;
                Test_shape* first = s->shape_type <= t->shape_type ? s : t;
                Test_shape* second = first == s ? t : s;
                if (Test_scene::Tree::touches(first, second)) out.push_back({first->owner->id, second->owner->id});
            }
        }
        return out;
    }
};

// A parent scale for add_below_scaled_parent: zero on one axis, or tiny but whole.
struct Degenerate_case {
    const char* name;
    float scale_x, scale_y;
    bool whole;
};

inline std::vector<Degenerate_case> degenerate_cases() {
    return {{"parent scale (0, s)", 0.0f, 1.7f, false},
            {"parent scale (s, 0)", 1.7f, 0.0f, false},
            {"parent scale 1/1000 on both axes", 1e-3f, 1e-3f, true}};
}

// Rotations of the outer and the scaled parent; most leave rounding noise.
constexpr float degenerate_angles[] = {0.3f, 1.1f, 2.9f};

// A rectangle and a circle of group 0, each on a rotated, scaled transform
// below a rotated chain whose middle parent has the case's scale; returns
// the rectangle's transform (the circle's lies at the same place).
inline geometry::Transform_2d::Reference add_below_scaled_parent(Collision_world& w, const Degenerate_case& c,
                                                                 float outer_angle, float inner_angle,
                                                                 collision::Collision_2d_type::Enum type) {
    geometry::Transform_2d::Reference chain =
        w.nest({{5, -3, outer_angle, 1.5f, 2.5f}, {2, 1, inner_angle, c.scale_x, c.scale_y}, {1, 2, 0.9f, 1, 1}});
    const Placement own{0, 0, 0.2f, 2, 2};
    w.add(collision::Collision_2d_shape_type::rect, type, 0, own, chain).get_rect()->rect =
        collision::Collision_box(-500, -500, 1000, 1000);
    geometry::Transform_2d::Reference rect_node = w.nodes.back();
    Test_reference circle = w.add(collision::Collision_2d_shape_type::circle, type, 0, own, chain);
    circle.get_circle()->center = math::Vector2(0, 0);
    circle.get_circle()->radius = 500;
    return rect_node;
}

// Pairs as unordered, sorted: what two detections must agree on.
inline Pair_list normalized(Pair_list pairs) {
    for (auto& p : pairs)
        if (p.second < p.first) std::swap(p.first, p.second);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace zlt::test
