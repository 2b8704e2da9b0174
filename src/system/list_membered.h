/*
 * Links objects through nodes they own, in a ring closed by the list's sentinel node. Because the
 * sentinel is a node too, linking and unlinking need no case for an empty list or an end. A node
 * on no list points at itself, and each operation here keeps that state. The list does not own its
 * members, and nothing locks.
 */
#pragma once
#include <cstddef>
#include <iterator>

namespace zlt::system {

// An intrusive circular list: the node lives in the member, so pooled objects
// go on and off lists without allocating and can unlink themselves.
template <class T>
class List_membered {
public:
    struct Node {
        explicit Node(T* owner = nullptr) : owner(owner), next(this), prev(this) {}
        // A member that dies while listed takes itself off, so its neighbours are not left
        // pointing at freed memory.
        ~Node() { unlink(); }
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        bool is_linked() const { return next != this; }
        // On an unlinked node these writes only touch the node itself, so repeating the call is
        // harmless.
        void unlink() {
            next->prev = prev;
            prev->next = next;
            next = this;
            prev = this;
        }
        // Links this node before `at`; the node must be on no list.
        void insert_before(Node& at) {
            // at.prev is read here and used again below, so it must be overwritten last.
            prev = at.prev;
            next = &at;
            at.prev->next = this;
            at.prev = this;
        }

        T* owner;
        Node* next;
        Node* prev;
    };

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;
        explicit iterator(Node* node) : node(node) {}
        T& operator*() const { return *node->owner; }
        T* operator->() const { return node->owner; }
        // Step past a node before unlinking it: an unlinked node's next is itself, and the loop
        // would not reach end().
        iterator& operator++() {
            node = node->next;
            return *this;
        }
        bool operator==(const iterator& other) const { return node == other.node; }
        bool operator!=(const iterator& other) const { return node != other.node; }

    private:
        Node* node;
    };

    List_membered() = default;
    List_membered(const List_membered&) = delete;
    List_membered& operator=(const List_membered&) = delete;
    // Members outlive the list unlinked, not deleted; otherwise their nodes would still point at
    // the dead sentinel.
    virtual ~List_membered() {
        while (sentinel_node.next != &sentinel_node) sentinel_node.next->unlink();
    }

    void push_back(Node& node) {
        node.unlink();
        node.insert_before(sentinel_node);
    }
    void push_front(Node& node) {
        // Unlinking comes first so that the front is looked up afterwards; a node already in front
        // would otherwise be inserted before itself.
        node.unlink();
        node.insert_before(*sentinel_node.next);
    }
    bool empty() const { return sentinel_node.next == &sentinel_node; }
    Node* front() { return empty() ? nullptr : sentinel_node.next; }
    Node* sentinel() { return &sentinel_node; }
    // Counts by walking the ring, so use empty() for a mere emptiness test.
    size_t size() const {
        size_t n = 0;
        for (const Node* p = sentinel_node.next; p != &sentinel_node; p = p->next) ++n;
        return n;
    }
    // Moves every node of `other`, in order, to the tail of this list.
    void splice_back(List_membered& other) {
        if (other.empty() || &other == this) return;
        Node* first = other.sentinel_node.next;
        Node* last = other.sentinel_node.prev;
        // The ends are saved above, so other can be reset to empty before its chain is joined on.
        // Only the four end links change, whatever the length: a, b and c, d become a, b, c, d.
        other.sentinel_node.next = &other.sentinel_node;
        other.sentinel_node.prev = &other.sentinel_node;
        first->prev = sentinel_node.prev;
        sentinel_node.prev->next = first;
        last->next = &sentinel_node;
        sentinel_node.prev = last;
    }

    iterator begin() { return iterator(sentinel_node.next); }
    // The sentinel has a null owner, so end() must not be dereferenced.
    iterator end() { return iterator(&sentinel_node); }

private:
    Node sentinel_node;
};

}  // namespace zlt::system
