#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "system/mutex.h"

namespace zlt::system {

// The counting allocator behind every global operator new and delete. Each
// block carries a header (total size, requested size, freed flag) in front of
// the caller's memory and, in the word before the caller's pointer, the
// block's address. While a monitor object is installed every allocation and
// release is counted under its lock; before and after, blocks are the same
// but uncounted. Counts are 32-bit and wrap.
class Allocation_monitor {
public:
    // User pointers are aligned to this at least.
    static constexpr size_t default_alignment = 16;
    // Bytes a block takes beyond the request at the default alignment:
    // header and back pointer, plus slack if malloc aligns to less than 16.
    static constexpr size_t block_overhead =
        32 + (alignof(std::max_align_t) < default_alignment ? default_alignment - alignof(std::max_align_t) : 0);

    // Installs this monitor; throws std::bad_exception if one is installed.
    // With ZLT_ALLOCATION_TRACE naming a file in the environment, every
    // counted block keeps the call stack it was allocated from, and the
    // destructor writes the stacks of the blocks still live to that file:
    // what tells whose they are.
    Allocation_monitor();
    // Logs the counts, writes the trace when asked, and removes the monitor.
    ~Allocation_monitor();
    Allocation_monitor(const Allocation_monitor&) = delete;
    Allocation_monitor& operator=(const Allocation_monitor&) = delete;

    // A block of `size` bytes aligned to `alignment` (a power of two; values
    // below 16 mean 16). Null when malloc fails or the size overflows.
    static void* alloc(size_t size, size_t alignment = default_alignment);
    // Releases a block of alloc; null does nothing. A pointer that is not a
    // live block (released already, or never ours) is an illegal free: it is
    // counted and never handed to the platform allocator.
    static void free(void* pointer);
    // The bytes one caller's blocks take of the heap (each its size and
    // block_overhead, as alloc takes at the default alignment), which the
    // caller adds to as it allocates and free_counted takes off. A free
    // that takes them below `floor` calls `on_floor(owner)` once the block
    // is gone.
    struct Block_count {
        uint64_t bytes = 0;
        uint64_t floor = 0;
        void (*on_floor)(void* owner) = nullptr;
        void* owner = nullptr;
    };
    // free, counted in `count`; answers null, so that an allocation
    // function's free is one call.
    static void* free_counted(void* pointer, Block_count& count);
    // The size asked for when the live block `pointer` was allocated.
    static size_t get_requested_size(const void* pointer);
    static Allocation_monitor* get_instance_pointer();

    // "new count = ..., illigal free count = ..." at level Info.
    void print_new_delete_count();

    uint32_t get_new_count();
    uint32_t get_delete_count();
    uint32_t get_alloced_size();
    uint32_t get_illegal_free_count();
    // Held by callers that want several alloc and free calls to count as one
    // step (the interpreter's allocation function); recursive.
    Mutex& get_lock() { return lock; }

private:
    static std::atomic<Allocation_monitor*>& instance();
    // free's body; `counted`, it takes the block's bytes off `*count`.
    template <bool counted>
    static void release(void* pointer, Block_count* count);
    void write_trace();

    uint32_t new_count = 0;
    uint32_t delete_count = 0;
    uint32_t alloced_size = 0;
    uint32_t illegal_free_count = 0;
    Mutex lock;
    // Where the trace goes; empty when not tracing. No heap: it is read
    // while the monitor counts.
    char trace_path[1024] = {};
    bool tracing = false;
};

}  // namespace zlt::system
