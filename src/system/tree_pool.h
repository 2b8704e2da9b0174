#pragma once
#include <memory>

#include "system/array_pool.h"

namespace zlt::system {

// Hooks a tree adds to linking, detaching and releasing; these add nothing.
struct Tree_pool_behavior {
    template <class Node>
    static void on_detach(Node&) {}
    template <class Node>
    static void on_add_child(Node&, Node&) {}
    template <class Node>
    static void on_release(Node&) {}
};

// Trees of pooled nodes linked by references with ids, so a link to a released
// node reads as absent. Children form a ring; every walk is iterative.
template <class V, class Behavior = Tree_pool_behavior, class Allocator = std::allocator<V>>
class Tree_pool {
public:
    struct Array_value;

    struct Release_item {
        static void on_release(Array_value& node);
    };

    using Pool = Array_pool<Array_value, Release_item>;
    using Reference = typename Pool::Reference;

    struct Array_value {
        V value{};
        Reference self;
        Reference parent;
        Reference first_child;
        Reference prev;
        Reference next;

        // `child` becomes this node's last child, detached from wherever it was.
        // It must be available and not this node or one of its ancestors.
        void add_child(const Reference& child) {
            Reference k = child;
            k->remove();
            if (!first_child.is_available()) first_child = k;
            Array_value& first = *first_child.item;
            Reference last = first.prev;
            k->prev = last;
            k->next = first.self;
            last->next = k;
            first.prev = k;
            k->parent = self;
            Behavior::on_add_child(*this, *k);
        }

        // Detaches this node with its subtree; it becomes a root.
        void remove() {
            if (parent.is_available() && parent->first_child.index == self.index) {
                if (next.index == self.index)
                    parent->first_child = Reference();
                else
                    parent->first_child = next;
            }
            next->prev = prev;
            prev->next = next;
            prev = self;
            next = self;
            parent = Reference();
            Behavior::on_detach(*this);
        }
    };

    // Depth-first walk with constant memory: every node is entered once going
    // down (state 0, pre-order) and left once going up (state 1, post-order).
    struct Traverser {
        Reference root;
        Reference current;
        int state = 0;

        explicit Traverser(const Reference& root) : root(root), current(root) {}

        void move_next() {
            if (state == 0) {
                if (current->first_child.is_available())
                    current = current->first_child;
                else
                    state = 1;
                return;
            }
            const Reference& up = current->parent;
            if (up.is_available() && up->first_child.is_available() &&
                up->first_child->prev.index == current.index) {
                current = up;
            } else {
                current = current->next;
                state = 0;
            }
        }

        bool is_end() const { return state == 1 && current.index == root.index; }
    };

    explicit Tree_pool(int items_per_block) : pool(items_per_block) {}
    virtual ~Tree_pool() = default;

    Reference new_item() {
        Reference reference = pool.new_item();
        Array_value& node = *reference.item;
        node.self = reference;
        node.prev = reference;
        node.next = reference;
        return reference;
    }

    Pool pool;
};

template <class V, class Behavior, class Allocator>
void Tree_pool<V, Behavior, Allocator>::Release_item::on_release(Array_value& node) {
    // Post-order: the deepest node of the first child's line first, each node
    // after its children. Releasing a leaf detaches it from its parent, so the
    // walk goes back up to that parent and down its new first child.
    Array_value* cursor = &node;
    for (;;) {
        while (cursor->first_child.is_available()) cursor = cursor->first_child.item;
        if (cursor == &node) break;
        Reference parent = cursor->parent;
        Reference leaf = cursor->self;
        leaf.release();
        if (!parent.is_available()) break;
        cursor = parent.item;
    }
    node.remove();
    Behavior::on_release(node);
}

}  // namespace zlt::system
