#pragma once
#include <cstdint>

#include "system/list_membered.h"

namespace zlt::system {

// Stable least-significant-byte radix sort of a list on a signed 32-bit key:
// `Order::key(member)` gives the key, read anew in every pass.
template <class T, class Order>
class List_membered_sort {
public:
    using List = List_membered<T>;
    using Node = typename List::Node;

    static void sort(List& list) {
        Node* head = list.sentinel()->next;
        if (head == list.sentinel() || head->next == list.sentinel()) return;
        List a[256];
        List b[256];
        while (Node* node = list.front()) a[key(node) & 0xffu].push_back(*node);
        pass(a, b, 8, 0);
        pass(b, a, 16, 0);
        // The top byte with its sign bit inverted puts negative keys first.
        pass(a, b, 24, 0x80u);
        for (List& bucket : b) list.splice_back(bucket);
    }

private:
    static uint32_t key(Node* node) { return static_cast<uint32_t>(static_cast<int32_t>(Order::key(*node->owner))); }

    static void pass(List* from, List* to, unsigned shift, uint32_t flip) {
        for (int i = 0; i < 256; ++i) {
            while (Node* node = from[i].front()) to[((key(node) >> shift) & 0xffu) ^ flip].push_back(*node);
        }
    }
};

}  // namespace zlt::system
