#include "system/allocation_monitor.h"

#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "system/logger.h"

namespace zlt::system {

namespace {

struct Block_header {
    size_t total_size;
    size_t requested_size;
    uint32_t freed;
    // 1 when the block's call stack follows its last byte (a pointer, not
    // counted in total_size).
    uint32_t traced;
};

constexpr size_t header_and_back_pointer = 32;
static_assert(sizeof(Block_header) + sizeof(Block_header*) <= header_and_back_pointer, "block header too large");
static_assert(header_and_back_pointer % Allocation_monitor::default_alignment == 0, "header must keep alignment");

// malloc's guaranteed alignment; the header keeps it, so rounding the user
// pointer up to `alignment` skips at most alignment - this many bytes.
constexpr size_t malloc_alignment = alignof(std::max_align_t);

constexpr size_t slack_for(size_t alignment) {
    return alignment > malloc_alignment ? alignment - malloc_alignment : 0;
}
static_assert(header_and_back_pointer + slack_for(Allocation_monitor::default_alignment) ==
                  Allocation_monitor::block_overhead,
              "overhead constant out of step with the block layout");

Block_header* header_of(const void* pointer) {
    return reinterpret_cast<Block_header* const*>(pointer)[-1];
}

// A call stack as the trace keeps it: the frame count, then the frames; on
// plain malloc, uncounted.
constexpr int trace_depth = 40;

void* capture_stack() {
    void** frames = static_cast<void**>(std::malloc(sizeof(void*) * (trace_depth + 1)));
    if (frames == nullptr) return nullptr;
    frames[0] = reinterpret_cast<void*>(static_cast<uintptr_t>(backtrace(frames + 1, trace_depth)));
    return frames;
}

// The stack's pointer sits unaligned right after the block's last byte.
void* stack_of(const Block_header* header) {
    void* stack;
    std::memcpy(&stack, reinterpret_cast<const char*>(header) + header->total_size, sizeof(stack));
    return stack;
}

void set_stack(Block_header* header, void* stack) {
    std::memcpy(reinterpret_cast<char*>(header) + header->total_size, &stack, sizeof(stack));
}

// The block's own memory, its stack with it.
void release_block(Block_header* header) {
    header->freed = 1;
    if (header->traced != 0) std::free(stack_of(header));
    std::free(header);
}

// The user pointers of every live block, so that a release is checked before
// its header is read: a block given back to malloc is never touched again.
// It serves operator new itself, so it lives on plain malloc, and it must
// work before any constructor and after every static destructor has run:
// constant-initialised and never destroyed. Open addressing with linear
// probing; keys are stored inverted so that a leak checker scanning memory
// does not take them for references to the blocks.
struct Live_block_registry {
    pthread_mutex_t lock;
    uintptr_t* slots;
    size_t capacity;  // a power of two, 0 until the first insertion
    size_t count;
    unsigned shift;   // 64 - log2(capacity)

    size_t home(uintptr_t pointer) const {
        return static_cast<size_t>(((static_cast<uint64_t>(pointer) >> 4) * 0x9E3779B97F4A7C15ull) >> shift);
    }

    bool grow() {
        size_t new_capacity = capacity == 0 ? 4096 : capacity * 2;
        if (new_capacity < capacity) return false;
        uintptr_t* new_slots = static_cast<uintptr_t*>(std::calloc(new_capacity, sizeof(uintptr_t)));
        if (new_slots == nullptr) return false;
        unsigned new_shift = 64;
        for (size_t c = new_capacity; c > 1; c >>= 1) --new_shift;
        uintptr_t* old_slots = slots;
        size_t old_capacity = capacity;
        slots = new_slots;
        capacity = new_capacity;
        shift = new_shift;
        for (size_t i = 0; i < old_capacity; ++i) {
            if (old_slots[i] == 0) continue;
            size_t j = home(~old_slots[i]);
            while (slots[j] != 0) j = (j + 1) & (capacity - 1);
            slots[j] = old_slots[i];
        }
        std::free(old_slots);
        return true;
    }

    bool insert(uintptr_t pointer) {
        pthread_mutex_lock(&lock);
        bool ok = (count + 1) * 2 <= capacity || grow();
        if (ok) {
            size_t i = home(pointer);
            while (slots[i] != 0) i = (i + 1) & (capacity - 1);
            slots[i] = ~pointer;
            ++count;
        }
        pthread_mutex_unlock(&lock);
        return ok;
    }

    // Every live block's user pointer, under the lock.
    template <class Visit>
    void for_each(Visit visit) {
        pthread_mutex_lock(&lock);
        for (size_t i = 0; i < capacity; ++i)
            if (slots[i] != 0) visit(~slots[i]);
        pthread_mutex_unlock(&lock);
    }

    // False when the pointer is not a live block.
    bool remove(uintptr_t pointer) {
        pthread_mutex_lock(&lock);
        bool found = false;
        if (capacity != 0) {
            size_t mask = capacity - 1;
            size_t i = home(pointer);
            while (slots[i] != 0 && slots[i] != ~pointer) i = (i + 1) & mask;
            if (slots[i] != 0) {
                found = true;
                --count;
                // Close the gap: pull back every later entry of the run whose
                // probe path passes the emptied slot.
                for (size_t j = (i + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
                    size_t distance = (j - home(~slots[j])) & mask;
                    if (distance >= ((j - i) & mask)) {
                        slots[i] = slots[j];
                        i = j;
                    }
                }
                slots[i] = 0;
            }
        }
        pthread_mutex_unlock(&lock);
        return found;
    }
};

Live_block_registry registry = {PTHREAD_MUTEX_INITIALIZER, nullptr, 0, 0, 64};

}  // namespace

std::atomic<Allocation_monitor*>& Allocation_monitor::instance() {
    // Constant-initialised: operator new runs before any dynamic initialisation.
    static std::atomic<Allocation_monitor*> monitor{nullptr};
    return monitor;
}

Allocation_monitor* Allocation_monitor::get_instance_pointer() { return instance().load(std::memory_order_acquire); }

Allocation_monitor::Allocation_monitor() {
    const char* path = std::getenv("ZLT_ALLOCATION_TRACE");
    if (path != nullptr && path[0] != 0 && std::strlen(path) < sizeof(trace_path)) {
        std::strcpy(trace_path, path);
        // The first call loads the unwinder; not while a block is being made.
        void* frame;
        backtrace(&frame, 1);
        tracing = true;
    }
    Allocation_monitor* expected = nullptr;
    if (!instance().compare_exchange_strong(expected, this, std::memory_order_acq_rel)) throw std::bad_exception();
}

Allocation_monitor::~Allocation_monitor() {
    print_new_delete_count();
    std::lock_guard<Mutex> hold(lock);
    if (tracing) write_trace();
    instance().store(nullptr, std::memory_order_release);
}

namespace {

// The loaded objects' address ranges, taken once for the whole trace:
// dladdr searches an object's symbols on every call, which for the tens of
// thousands of frames inside a large library takes many seconds at exit.
struct Module_table {
    struct Module {
        uintptr_t start;
        uintptr_t end;
        const char* name;
    };
    static constexpr size_t capacity = 1024;
    Module modules[capacity];
    size_t count = 0;
    char program[4096];

    void load() {
        const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        if (length > 0)
            program[length] = 0;
        else
            std::snprintf(program, sizeof program, "%s", program_invocation_name);
        count = 0;
        dl_iterate_phdr(add, this);
    }

    static int add(dl_phdr_info* info, size_t, void* data) {
        Module_table& table = *static_cast<Module_table*>(data);
        if (table.count == capacity) return 1;
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        uintptr_t low = UINTPTR_MAX;
        uintptr_t high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD) continue;
            if ((segment.p_vaddr & ~(page - 1)) < low) low = segment.p_vaddr & ~(page - 1);
            if (segment.p_vaddr + segment.p_memsz > high) high = segment.p_vaddr + segment.p_memsz;
        }
        if (high == 0) return 0;
        // The first object is the program, which has no name of its own here.
        const char* name = table.count == 0 || info->dlpi_name == nullptr || info->dlpi_name[0] == 0
                               ? table.program
                               : info->dlpi_name;
        table.modules[table.count++] = {info->dlpi_addr + low, info->dlpi_addr + high, name};
        return 0;
    }

    const Module* find(uintptr_t address) const {
        for (size_t i = 0; i < count; ++i)
            if (address >= modules[i].start && address < modules[i].end) return &modules[i];
        return nullptr;
    }
};

Module_table module_table;

}  // namespace

void Allocation_monitor::write_trace() {
    // C streams only: nothing here may allocate through the monitor.
    FILE* out = std::fopen(trace_path, "w");
    if (out == nullptr) return;
    module_table.load();
    registry.for_each([out](uintptr_t user) {
        Block_header* header = header_of(reinterpret_cast<void*>(user));
        if (header->traced == 0 || stack_of(header) == nullptr) return;
        void** frames = static_cast<void**>(stack_of(header));
        std::fprintf(out, "block %zu\n", header->requested_size);
        const int count = static_cast<int>(reinterpret_cast<uintptr_t>(frames[0]));
        for (int i = 1; i <= count; ++i) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
            // An offset from the object's first mapped page, as addr2line takes it.
            if (const Module_table::Module* module = module_table.find(address))
                std::fprintf(out, "  %s 0x%zx\n", module->name, static_cast<size_t>(address - module->start));
            else
                std::fprintf(out, "  ? %p\n", frames[i]);
        }
    });
    std::fclose(out);
}

void* Allocation_monitor::alloc(size_t size, size_t alignment) {
    if (alignment < default_alignment) alignment = default_alignment;
    if ((alignment & (alignment - 1)) != 0) return nullptr;
    size_t overhead = header_and_back_pointer + slack_for(alignment);
    if (size > SIZE_MAX - overhead) return nullptr;
    size_t total = size + overhead;
    Allocation_monitor* monitor = get_instance_pointer();
    const bool traced = monitor != nullptr && monitor->tracing;
    void* block = std::malloc(total + (traced ? sizeof(void*) : 0));
    if (block == nullptr) return nullptr;
    Block_header* header = new (block) Block_header{total, size, 0, traced ? 1u : 0u};
    uintptr_t user = (reinterpret_cast<uintptr_t>(block) + header_and_back_pointer + alignment - 1) & ~(alignment - 1);
    reinterpret_cast<Block_header**>(user)[-1] = header;

    if (monitor == nullptr) {
        if (registry.insert(user)) return reinterpret_cast<void*>(user);
        std::free(block);
        return nullptr;
    }
    if (traced) set_stack(header, capture_stack());
    std::lock_guard<Mutex> hold(monitor->lock);
    if (!registry.insert(user)) {
        release_block(header);
        return nullptr;
    }
    ++monitor->new_count;
    monitor->alloced_size += static_cast<uint32_t>(total);
    return reinterpret_cast<void*>(user);
}

template <bool counted>
inline void Allocation_monitor::release(void* pointer, Block_count* count) {
    if (pointer == nullptr) return;
    uintptr_t user = reinterpret_cast<uintptr_t>(pointer);
    Allocation_monitor* monitor = get_instance_pointer();
    Block_header* header;
    if (monitor == nullptr) {
        if (!registry.remove(user)) return;
        header = header_of(pointer);
    } else {
        std::lock_guard<Mutex> hold(monitor->lock);
        if (!registry.remove(user)) {
            ++monitor->illegal_free_count;
            return;
        }
        header = header_of(pointer);
        monitor->alloced_size -= static_cast<uint32_t>(header->total_size);
        ++monitor->delete_count;
    }
    if constexpr (counted) {
        count->bytes -= header->total_size;
        release_block(header);
        if (count->bytes < count->floor) count->on_floor(count->owner);
    } else {
        release_block(header);
    }
}

void Allocation_monitor::free(void* pointer) { release<false>(pointer, nullptr); }

void* Allocation_monitor::free_counted(void* pointer, Block_count& count) {
    release<true>(pointer, &count);
    return nullptr;
}

size_t Allocation_monitor::get_requested_size(const void* pointer) {
    return pointer == nullptr ? 0 : header_of(pointer)->requested_size;
}

void Allocation_monitor::print_new_delete_count() {
    uint32_t news, deletes, size, illegal;
    {
        std::lock_guard<Mutex> hold(lock);
        news = new_count;
        deletes = delete_count;
        size = alloced_size;
        illegal = illegal_free_count;
    }
    // Logged after our lock is released: the logger holds its own lock while
    // its handler runs, and a handler that allocates takes ours inside it.
    Logger::log(Log_type::Info, "new count = " + std::to_string(news) + ", delete count = " + std::to_string(deletes) +
                                    ", alloced size = " + std::to_string(size) +
                                    ", new - delete count = " + std::to_string(static_cast<uint32_t>(news - deletes)) +
                                    ", illigal free count = " + std::to_string(illegal));
}

uint32_t Allocation_monitor::get_new_count() {
    std::lock_guard<Mutex> hold(lock);
    return new_count;
}

uint32_t Allocation_monitor::get_delete_count() {
    std::lock_guard<Mutex> hold(lock);
    return delete_count;
}

uint32_t Allocation_monitor::get_alloced_size() {
    std::lock_guard<Mutex> hold(lock);
    return alloced_size;
}

uint32_t Allocation_monitor::get_illegal_free_count() {
    std::lock_guard<Mutex> hold(lock);
    return illegal_free_count;
}

}  // namespace zlt::system
