#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/collision_2d.h"
#include "collision/collision_2d_shape_type.h"
#include "collision/collision_bounds.h"
#include "collision/collision_box.h"
#include "collision/collision_circle.h"
#include "collision/collision_matrix_utility.h"
#include "collision/collision_rect.h"

namespace zlt::collision {

// The bounds tree of one collision group: a binary tree over the group's
// bodies, each node split at its median along the longer side of its bounds,
// the first half holding the larger centres (equal centres by place in the
// group). Its shape follows from the body count alone (the node over leaf
// positions [b, e) splits at b + (e - b) / 2); what a pass decides is which
// body sits at which leaf position, and that depends only on the order of the
// centres.
//
// Bodies move little between passes, so the tree keeps its leaf order from
// the pass before: the new bounds are fitted bottom-up, and only a node whose
// halves no longer split at its median is mended, by exchanging the few
// bodies that crossed it (or, when many did, by sorting that subtree anew).
// The result is exactly the tree a build from scratch gives; the old order is
// only a starting point.
//
// Nodes and leaves share one index space for the walk: [0, count - 1) are the
// inner nodes in depth-first order (a node's first child directly after it),
// count - 1 + p is the leaf at position p. The root is index 0.
template <class Owner>
class Collision_group_tree_template {
public:
    using Shape = Collision_2d_template<Owner>;
    using Rect = Collision_rect_template<Owner>;
    using Circle = Collision_circle_template<Owner>;

    // The world bounds of a body, as the tree and the exact tests see it.
    static Collision_bounds shape_bounds(Shape* shape) {
        const math::Matrix4x4& m = matrix_of(shape);
        if (shape->shape_type == Collision_2d_shape_type::circle) {
            Circle* c = static_cast<Circle*>(shape);
            return Collision_matrix_utility::bounds_of_circle(m, c->center, c->radius);
        }
        if (shape->shape_type == Collision_2d_shape_type::rect)
            return Collision_matrix_utility::bounds_of_rect(m, static_cast<Rect*>(shape)->rect);
        return Collision_bounds();
    }

    static const math::Matrix4x4& matrix_of(Shape* shape) {
        static const math::Matrix4x4 identity;
        if (!shape->transform_2d_reference.is_available()) return identity;
        return shape->transform_2d_reference->value.get_matrix();
    }

    // Brings the tree to the median split of the shapes' bounds as they are
    // now. `shapes` is the group in its list order; the order breaks ties.
    void construct(Shape* const* shapes, uint32_t count) {
        own_bounds.resize(count);
        for (uint32_t i = 0; i < count; ++i) own_bounds[i] = shape_bounds(shapes[i]);
        construct(shapes, own_bounds.data(), count);
    }
    // The same with the shapes' world bounds (shape_bounds) given.
    void construct(Shape* const* shapes, const Collision_bounds* shape_boxes, uint32_t count) {
        bool fresh = false;
        if (count != leaf_count || !std::equal(shapes, shapes + count, group.begin())) fresh = !regroup(shapes, count);
        fit_leaves(shape_boxes);
        if (count < 2) return;
        if (fresh) {
            rebuild(0);
            return;
        }
        for (uint32_t u = count - 1; u-- > 0;) fit_node(u);
        // Depth-first order: a node is mended before anything below it, so
        // what an exchange moves is checked again further down.
        for (uint32_t u = 0; u + 1 < count; ++u)
            if (!is_split(u) && !exchange(u)) partition(u);
    }

    uint32_t count() const { return leaf_count; }
    // The most inner nodes on a path from the root to a leaf.
    uint32_t depth() const {
        uint32_t d = 0;
        while ((uint64_t{1} << d) < leaf_count) ++d;
        return d;
    }
    bool is_leaf(uint32_t u) const { return u + 1 >= leaf_count; }
    const Collision_box& bounds(uint32_t u) const { return boxes[u].box; }
    // With the right and top edges the walk compares.
    const Collision_bounds& walk_bounds(uint32_t u) const { return boxes[u]; }
    // An inner node's first (0) or second (1) child.
    uint32_t child(uint32_t u, int which) const { return children[u][which]; }
    Shape* shape(uint32_t u) const { return leaf_shapes[u + 1 - leaf_count]; }

    int32_t group_id = 0;
    // The pass that last took the tree.
    uint64_t pass = 0;

private:
    // A node's or leaf's bounds as edges, and the extreme centre keys below it.
    struct Fit {
        float left, bottom, right, top;
        uint64_t min_x, max_x, min_y, max_y;
    };
    struct Range {
        uint32_t begin, end;
    };

    // Orders leaves as the split does: descending centre, then ascending
    // place in the group; one integer comparison. A missing centre (NaN)
    // goes last, and -0 ties with +0.
    static uint64_t order_key(float center, uint32_t index) {
        if (center != center) center = -std::numeric_limits<float>::infinity();
        if (center == 0.0f) center = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &center, sizeof bits);
        bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        return static_cast<uint64_t>(~bits) << 32 | index;
    }
    static float below(float a, float b) { return b < a ? b : a; }
    static float above(float a, float b) { return b > a ? b : a; }

    uint32_t leaf(uint32_t position) const { return leaf_count - 1 + position; }

    // A changed group: bodies that stay keep their leaf order, bodies that
    // join follow them. False when most of the group is new, which is better
    // sorted from scratch.
    bool regroup(Shape* const* shapes, uint32_t count) {
        // The new index of each shape, by an open-addressed table of pointers.
        uint32_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        lookup.assign(slots, Slot{nullptr, 0});
        auto slot_of = [&](Shape* s) {
            uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s)) * 0x9e3779b97f4a7c15ull;
            uint32_t at = static_cast<uint32_t>(h >> 32) & (slots - 1);
            while (lookup[at].shape != nullptr && lookup[at].shape != s) at = (at + 1) & (slots - 1);
            return at;
        };
        for (uint32_t i = 0; i < count; ++i) lookup[slot_of(shapes[i])] = Slot{shapes[i], i};
        new_order.clear();
        taken.assign(count, 0);
        for (uint32_t p = 0; p < leaf_count; ++p) {
            const Slot& slot = lookup[slot_of(group[order[p]])];
            if (slot.shape == nullptr || taken[slot.index] != 0) continue;
            taken[slot.index] = 1;
            new_order.push_back(slot.index);
        }
        bool kept = new_order.size() * 2 >= count;
        for (uint32_t i = 0; i < count; ++i)
            if (taken[i] == 0) new_order.push_back(i);
        group.assign(shapes, shapes + count);
        lay_out(count);
        order.assign(new_order.begin(), new_order.end());
        place.resize(count);
        for (uint32_t p = 0; p < count; ++p) place[order[p]] = p;
        return kept;
    }

    // The shape of a tree of `count` leaves.
    void lay_out(uint32_t count) {
        leaf_shapes.resize(count);
        if (count == leaf_count) return;
        leaf_count = count;
        uint32_t nodes = count == 0 ? 0 : 2 * count - 1;
        boxes.resize(nodes);
        fits.resize(nodes);
        parent.assign(nodes, 0);
        uint32_t inner = count == 0 ? 0 : count - 1;
        children.resize(inner);
        range.resize(inner);
        if (inner == 0) return;
        layout_work.clear();
        layout_work.push_back({0, count, 0});
        while (!layout_work.empty()) {
            Layout_item item = layout_work.back();
            layout_work.pop_back();
            uint32_t m = item.begin + (item.end - item.begin) / 2;
            uint32_t first = m - item.begin >= 2 ? item.node + 1 : leaf(item.begin);
            uint32_t second = item.end - m >= 2 ? item.node + (m - item.begin) : leaf(m);
            range[item.node] = {item.begin, item.end};
            children[item.node] = {first, second};
            parent[first] = parent[second] = item.node;
            if (!is_leaf(first)) layout_work.push_back({item.begin, m, first});
            if (!is_leaf(second)) layout_work.push_back({m, item.end, second});
        }
    }

    void fit_leaves(const Collision_bounds* shape_boxes) {
        for (uint32_t i = 0; i < leaf_count; ++i) {
            uint32_t p = place[i];
            leaf_shapes[p] = group[i];
            const Collision_bounds& bounds = boxes[leaf(p)] = shape_boxes[i];
            const Collision_box& b = bounds.box;
            Fit& f = fits[leaf(p)];
            // Edges as the union reads them; a missing edge never extends it.
            const float inf = std::numeric_limits<float>::infinity();
            f.left = b.x == b.x ? b.x : inf;
            f.bottom = b.y == b.y ? b.y : inf;
            f.right = bounds.right == bounds.right ? bounds.right : -inf;
            f.top = bounds.top == bounds.top ? bounds.top : -inf;
            f.min_x = f.max_x = order_key(b.x + 0.5f * b.width, i);
            f.min_y = f.max_y = order_key(b.y + 0.5f * b.height, i);
        }
    }

    void fit_node(uint32_t u) {
        const Fit& a = fits[children[u][0]];
        const Fit& b = fits[children[u][1]];
        Fit& f = fits[u];
        f.left = below(a.left, b.left);
        f.bottom = below(a.bottom, b.bottom);
        f.right = above(a.right, b.right);
        f.top = above(a.top, b.top);
        f.min_x = std::min(a.min_x, b.min_x);
        f.max_x = std::max(a.max_x, b.max_x);
        f.min_y = std::min(a.min_y, b.min_y);
        f.max_y = std::max(a.max_y, b.max_y);
        boxes[u] = Collision_bounds(f.left, f.bottom, f.right, f.top);
    }

    // The split axis: y when the node's bounds are narrower than high.
    bool splits_y(uint32_t u) const { return boxes[u].box.width < boxes[u].box.height; }

    // Whether every leaf of the first half comes before every leaf of the second.
    bool is_split(uint32_t u) const {
        const Fit& a = fits[children[u][0]];
        const Fit& b = fits[children[u][1]];
        return splits_y(u) ? a.max_y < b.min_y : a.max_x < b.min_x;
    }

    // Mends node u by exchanging the leaves that crossed its median; false
    // when too many did, and the subtree is better sorted anew.
    bool exchange(uint32_t u) {
        bool y = splits_y(u);
        size_t cap = 4 + (range[u].end - range[u].begin) / 8;
        // The last leaf of the first half and the first of the second change
        // places until the first half's last comes before the second's first.
        for (size_t swaps = 0; !is_split(u); ++swaps) {
            if (swaps >= cap) return false;
            uint32_t p = extreme(children[u][0], y, true);
            uint32_t q = extreme(children[u][1], y, false);
            swap_leaves(p, q);
            refit_path(p, u);
            refit_path(q, u);
        }
        return true;
    }

    // The position of the last (greatest key) or the first leaf below a node.
    uint32_t extreme(uint32_t node, bool y, bool last) const {
        while (!is_leaf(node)) {
            uint32_t first = children[node][0];
            node = key_of(first, y, last) == key_of(node, y, last) ? first : children[node][1];
        }
        return node + 1 - leaf_count;
    }
    uint64_t key_of(uint32_t node, bool y, bool last) const {
        const Fit& f = fits[node];
        return last ? (y ? f.max_y : f.max_x) : (y ? f.min_y : f.min_x);
    }

    void swap_leaves(uint32_t p, uint32_t q) {
        std::swap(order[p], order[q]);
        place[order[p]] = p;
        place[order[q]] = q;
        std::swap(leaf_shapes[p], leaf_shapes[q]);
        std::swap(boxes[leaf(p)], boxes[leaf(q)]);
        std::swap(fits[leaf(p)], fits[leaf(q)]);
    }

    // Fits the nodes from a leaf's parent up to, not including, node `top`.
    void refit_path(uint32_t position, uint32_t top) {
        for (uint32_t u = parent[leaf(position)]; u != top; u = parent[u]) fit_node(u);
    }

    // Splits node u at its median by moving the leaves of the first half to
    // the front, each half in its old order: when a node changes its split
    // axis, the quarters below it stay much as they were.
    void partition(uint32_t u) {
        bool y = splits_y(u);
        uint32_t begin = range[u].begin, end = range[u].end, size = end - begin;
        uint32_t half = size / 2;
        x_sorted.resize(size);
        for (uint32_t p = begin; p < end; ++p) x_sorted[p - begin] = y ? fits[leaf(p)].min_y : fits[leaf(p)].min_x;
        std::nth_element(x_sorted.begin(), x_sorted.begin() + (half - 1), x_sorted.end());
        uint64_t last = x_sorted[half - 1];
        moved_boxes.assign(boxes.begin() + leaf(begin), boxes.begin() + leaf(end));
        moved_fits.assign(fits.begin() + leaf(begin), fits.begin() + leaf(end));
        moved_shapes.assign(leaf_shapes.begin() + begin, leaf_shapes.begin() + end);
        moved_order.assign(order.begin() + begin, order.begin() + end);
        uint32_t in_first = begin, in_second = begin + half;
        for (uint32_t k = 0; k < size; ++k) {
            const Fit& f = moved_fits[k];
            uint32_t p = (y ? f.min_y : f.min_x) <= last ? in_first++ : in_second++;
            boxes[leaf(p)] = moved_boxes[k];
            fits[leaf(p)] = f;
            leaf_shapes[p] = moved_shapes[k];
            order[p] = moved_order[k];
            place[order[p]] = p;
        }
        for (uint32_t v = u + size - 1; v-- > u + 1;) fit_node(v);
    }

    // Sorts the leaves of node u's subtree anew and splits them at the
    // medians, top-down, then fits the subtree's nodes.
    void rebuild(uint32_t u) {
        uint32_t begin = range[u].begin, end = range[u].end, size = end - begin;
        x_sorted.resize(size);
        y_sorted.resize(size);
        for (uint32_t p = begin; p < end; ++p) {
            x_sorted[p - begin] = fits[leaf(p)].min_x;
            y_sorted[p - begin] = fits[leaf(p)].min_y;
        }
        std::sort(x_sorted.begin(), x_sorted.end());
        std::sort(y_sorted.begin(), y_sorted.end());
        // From here on both arrays hold group indices; side marks the half.
        for (uint32_t k = 0; k < size; ++k) {
            x_sorted[k] &= 0xffffffffu;
            y_sorted[k] &= 0xffffffffu;
        }
        side.resize(group.size());
        scratch.resize(size);
        split_work.clear();
        split_work.push_back({0, size});
        while (!split_work.empty()) {
            Range r = split_work.back();
            split_work.pop_back();
            if (r.end - r.begin < 2) continue;
            uint32_t m = r.begin + (r.end - r.begin) / 2;
            float left = std::numeric_limits<float>::infinity(), bottom = left, right = -left, top = -left;
            for (uint32_t k = r.begin; k < r.end; ++k) {
                const Fit& f = fits[leaf(place[x_sorted[k]])];
                left = below(left, f.left);
                bottom = below(bottom, f.bottom);
                right = above(right, f.right);
                top = above(top, f.top);
            }
            bool y = right - left < top - bottom;
            std::vector<uint64_t>& along = y ? y_sorted : x_sorted;
            std::vector<uint64_t>& other = y ? x_sorted : y_sorted;
            for (uint32_t k = r.begin; k < m; ++k) side[along[k]] = 1;
            for (uint32_t k = m; k < r.end; ++k) side[along[k]] = 0;
            uint32_t in_first = r.begin, in_second = m;
            for (uint32_t k = r.begin; k < r.end; ++k) {
                uint64_t i = other[k];
                scratch[side[i] != 0 ? in_first++ : in_second++] = i;
            }
            std::copy(scratch.begin() + r.begin, scratch.begin() + r.end, other.begin() + r.begin);
            split_work.push_back({r.begin, m});
            split_work.push_back({m, r.end});
        }
        // Leaf data moves with its body: copy the subtree's leaves out first.
        moved_boxes.assign(boxes.begin() + leaf(begin), boxes.begin() + leaf(end));
        moved_fits.assign(fits.begin() + leaf(begin), fits.begin() + leaf(end));
        moved_shapes.assign(leaf_shapes.begin() + begin, leaf_shapes.begin() + end);
        for (uint32_t k = 0; k < size; ++k) {
            uint32_t i = static_cast<uint32_t>(x_sorted[k]);
            uint32_t from = place[i] - begin, p = begin + k;
            boxes[leaf(p)] = moved_boxes[from];
            fits[leaf(p)] = moved_fits[from];
            leaf_shapes[p] = moved_shapes[from];
            order[p] = i;
        }
        for (uint32_t p = begin; p < end; ++p) place[order[p]] = p;
        for (uint32_t v = u + size - 1; v-- > u;) fit_node(v);
    }

    struct Layout_item {
        uint32_t begin, end, node;
    };

    uint32_t leaf_count = 0;
    // The group as last seen, in list order (indices break centre ties).
    std::vector<Shape*> group;
    // Leaf position -> group index, and back.
    std::vector<uint32_t> order;
    std::vector<uint32_t> place;
    // By node or leaf index.
    std::vector<Collision_bounds> boxes;
    std::vector<Fit> fits;
    std::vector<uint32_t> parent;
    // By inner node.
    std::vector<std::array<uint32_t, 2>> children;
    std::vector<Range> range;
    // By leaf position.
    std::vector<Shape*> leaf_shapes;
    struct Slot {
        Shape* shape;
        uint32_t index;
    };
    // Scratch, kept from pass to pass.
    std::vector<Slot> lookup;
    std::vector<uint32_t> new_order;
    std::vector<uint8_t> taken;
    std::vector<Collision_bounds> own_bounds;
    std::vector<Layout_item> layout_work;
    std::vector<uint64_t> x_sorted, y_sorted, scratch;
    std::vector<uint8_t> side;
    std::vector<Range> split_work;
    std::vector<Collision_bounds> moved_boxes;
    std::vector<Fit> moved_fits;
    std::vector<Shape*> moved_shapes;
    std::vector<uint32_t> moved_order;
};

}  // namespace zlt::collision
