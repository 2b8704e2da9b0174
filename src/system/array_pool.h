/*
 * Hands out default-constructed objects from fixed-size blocks and lets holders detect that theirs
 * is gone. new_item takes the index freed last, or appends an Info and adds a block when needed,
 * then rebuilds the object and returns a Reference. Reference::release runs the Release policy and
 * gives the slot back through release_item. Every slot holds a constructed object from add_block
 * until the pool's destructor, whether occupied or free. No lock is taken, and a Reference points
 * back at its pool, so it must not be used after the pool is gone.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace zlt::system {

struct Release_item_default {
    template <class T>
    static void on_release(T&) {}
};

struct ID_generator_default {
    // 1, 2, 3, ... over the pool's whole life; 0 is never handed out.
    static uint64_t next(uint64_t& counter) {
        // A pool's counter starts at 1, so this branch is reached only after the 64-bit counter
        // wraps; it then skips 0 and restarts at 1.
        if (counter == 0) {
            counter = 2;
            return 1;
        }
        return counter++;
    }
};

// Slots in blocks that never move; each occupation of a slot has its own
// 64-bit id, so a Reference can tell whether the object it names still lives.
template <class T, class Release = Release_item_default, class Allocator = std::allocator<T>,
          class Id = ID_generator_default>
class Array_pool {
public:
    // An occupied slot has live 1 and a nonzero id under the default generator; release_item sets
    // both to 0.
    struct Info {
        int32_t live = 0;
        uint64_t id = 0;
    };

    struct Reference {
        Array_pool* pool = nullptr;
        uint32_t index = 0;
        uint64_t id = 0;
        T* item = nullptr;

        // The range test comes before the indexing. If slot 3 was given out with id 7, then
        // released and reused with id 8, the old reference finds live 1 but fails on the id.
        bool is_available() const {
            return pool != nullptr && index < pool->infos.size() && pool->infos[index].live == 1 &&
                   pool->infos[index].id == id;
        }
        void release() const {
            if (!is_available()) return;
            // The policy may release other references and so reuse storage
            // of this one's copies; work from a copy.
            Reference self = *this;
            // The policy runs while the slot is still live, so it can use the object and its
            // references still test as available.
            Release::on_release(*self.item);
            // Tested again because the policy may have released this same slot. A second release
            // would put the index on the free stack twice and give one slot to two owners.
            if (self.is_available()) self.pool->release_item(self);
        }
        // Neither operator checks the id: after a release, item still points at storage that may
        // hold the next occupant, so ask is_available first.
        T* operator->() const { return item; }
        T& operator*() const { return *item; }
    };

    // At least 1, since item_at and new_item divide by it.
    explicit Array_pool(int items_per_block) : items_per_block(items_per_block > 0 ? items_per_block : 1) {}
    Array_pool(const Array_pool&) = delete;
    Array_pool& operator=(const Array_pool&) = delete;

    // Destroys free slots as well as live ones, as all are constructed; Release::on_release is not
    // called.
    virtual ~Array_pool() {
        Allocator allocator;
        for (T* block : blocks) {
            for (int i = 0; i < items_per_block; ++i) std::allocator_traits<Allocator>::destroy(allocator, block + i);
            std::allocator_traits<Allocator>::deallocate(allocator, block, static_cast<size_t>(items_per_block));
        }
    }

    Reference new_item() {
        uint32_t index;
        if (free_count > 0) {
            --free_count;
            index = free_indices[static_cast<size_t>(free_count)];
        } else {
            infos.push_back(Info());
            index = static_cast<uint32_t>(infos.size() - 1);
            // With 4 items per block and one block, index 4 gives 4 / 4 = 1, which is not below 1,
            // so a block is added. After reserve the block may already be there.
            if (index / static_cast<uint32_t>(items_per_block) >= blocks.size()) add_block();
        }
        Info& info = infos[index];
        info.live = 1;
        info.id = Id::next(next_id);
        T* item = &item_at(index);
        // Destroy and rebuild in place, never assign: items holding list
        // nodes or self-pointers keep their own addresses.
        Allocator allocator;
        std::allocator_traits<Allocator>::destroy(allocator, item);
        std::allocator_traits<Allocator>::construct(allocator, item);
        Reference reference;
        reference.pool = this;
        reference.index = index;
        reference.id = info.id;
        reference.item = item;
        return reference;
    }

    // Trusts its argument: the slot must be live. The object is not destroyed here but when the
    // slot is next handed out or the pool ends.
    void release_item(const Reference& reference) {
        Info& info = infos[reference.index];
        info.live = 0;
        info.id = 0;
        // free_indices is a stack whose height is free_count. The vector does not shrink on a pop,
        // so entries above that height are stale and get overwritten first.
        if (static_cast<size_t>(free_count) < free_indices.size())
            free_indices[static_cast<size_t>(free_count)] = reference.index;
        else
            free_indices.push_back(reference.index);
        ++free_count;
    }

    void reserve(unsigned count) {
        size_t per = static_cast<size_t>(items_per_block);
        // Rounds up: 10 items at 4 per block need (10 + 3) / 4 = 3 blocks. The vectors gain
        // capacity only, so slot_count stays the same.
        size_t needed = (static_cast<size_t>(count) + per - 1) / per;
        while (blocks.size() < needed) add_block();
        infos.reserve(count);
        free_indices.reserve(count);
    }

    // Frees the live slots without running the policy and keeps the blocks. next_id goes on
    // counting, so references from before stay unavailable when their slots are reused.
    void clear() {
        if (empty()) return;
        for (uint32_t i = 0; i < infos.size(); ++i) {
            if (infos[i].live != 1) continue;
            Reference reference;
            reference.pool = this;
            reference.index = i;
            reference.id = infos[i].id;
            reference.item = &item_at(i);
            release_item(reference);
        }
    }

    // With 4 items per block, index 6 is block 1, offset 2. The index is not checked.
    T& item_at(uint32_t index) {
        return blocks[index / static_cast<uint32_t>(items_per_block)][index % static_cast<uint32_t>(items_per_block)];
    }
    uint32_t slot_count() const { return static_cast<uint32_t>(infos.size()); }
    uint32_t live_count() const { return slot_count() - static_cast<uint32_t>(free_count); }
    bool empty() const { return live_count() == 0; }

    int32_t items_per_block;
    std::vector<T*> blocks;
    std::vector<Info> infos;
    std::vector<uint32_t> free_indices;
    int32_t free_count = 0;
    uint64_t next_id = 1;

private:
    void add_block() {
        Allocator allocator;
        size_t n = static_cast<size_t>(items_per_block);
        T* block = std::allocator_traits<Allocator>::allocate(allocator, n);
        for (size_t i = 0; i < n; ++i) std::allocator_traits<Allocator>::construct(allocator, block + i);
        blocks.push_back(block);
    }
};

}  // namespace zlt::system
