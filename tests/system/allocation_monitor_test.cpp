// The test program itself allocates (gtest, strings), so counts are read as
// differences around our own calls, on one thread, with nothing in between
// that allocates.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "system/allocation_monitor.h"
#include "system/logger.h"

using zlt::system::Allocation_monitor;

namespace {

constexpr uint32_t overhead = Allocation_monitor::block_overhead;

bool aligned(const void* pointer, size_t alignment) { return reinterpret_cast<uintptr_t>(pointer) % alignment == 0; }

struct Counts {
    uint32_t news, deletes, size, illegal;
};

// Reads through four separate getters, so the snapshot is consistent as long as no other thread
// allocates or frees in between. It allocates nothing itself and can stand right between the calls
// being measured.
Counts counts_of(Allocation_monitor& monitor) {
    return {monitor.get_new_count(), monitor.get_delete_count(), monitor.get_alloced_size(),
            monitor.get_illegal_free_count()};
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

// C++ asks operator new for a distinct non-null pointer even at size 0, and alloc is held to the
// same. The monitor is new here, so its counters start at zero and need no snapshot before: two
// blocks of 0 bytes add 2 * overhead.
TEST(Allocation_monitor, alloc_zero_gives_distinct_aligned_blocks_counted_with_overhead) {
    Allocation_monitor monitor;
    void* a = Allocation_monitor::alloc(0);
    void* b = ::operator new(0);
    Counts after = counts_of(monitor);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(aligned(a, 16));
    EXPECT_TRUE(aligned(b, 16));
    EXPECT_EQ(Allocation_monitor::get_requested_size(a), 0u);
    EXPECT_EQ(after.news, 2u);
    EXPECT_EQ(after.size, 2 * overhead);

    Allocation_monitor::free(a);
    ::operator delete(b);
    Counts end = counts_of(monitor);
    EXPECT_EQ(end.deletes, 2u);
    EXPECT_EQ(end.size, 0u);
}

TEST(Allocation_monitor, every_size_gives_an_aligned_block_holding_the_whole_request) {
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 1100; ++n) sizes.push_back(n);
    for (size_t n : {4095u, 4096u, 65535u, 131072u, 200000u, 1u << 20, (3u << 20) + 7}) sizes.push_back(n);
    std::vector<void*> blocks(sizes.size());
    uint64_t expected_size = 0;
    for (size_t n : sizes) expected_size += n + overhead;

    Allocation_monitor monitor;
    for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = ::operator new(sizes[i]);
    Counts after = counts_of(monitor);
    for (size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_TRUE(aligned(blocks[i], 16)) << sizes[i];
        ASSERT_EQ(Allocation_monitor::get_requested_size(blocks[i]), sizes[i]);
        // Under AddressSanitizer this proves the request fits in the block.
        std::memset(blocks[i], 0xa5, sizes[i]);
    }
    EXPECT_EQ(after.news, sizes.size());
    EXPECT_EQ(after.size, static_cast<uint32_t>(expected_size));

    for (size_t i = 0; i < sizes.size(); ++i) ::operator delete(blocks[i], sizes[i]);
    Counts end = counts_of(monitor);
    EXPECT_EQ(end.deletes, sizes.size());
    EXPECT_EQ(end.size, 0u);
    EXPECT_EQ(end.illegal, 0u);
}

TEST(Allocation_monitor, every_operator_form_is_counted_and_aligned) {
    // One way to allocate, paired with the release that matches it. Plain function pointers take
    // the captureless lambdas without storage of their own, so a call through a Form adds nothing
    // to the counts.
    struct Form {
        const char* name;
        size_t alignment;
        void* (*allocate)(size_t);
        void (*release)(void*, size_t);
    };
    using std::align_val_t;
    // The alignment given is what the pointer must satisfy, not what was passed: "aligned below
    // 16" asks for 4 and must still get 16.
    const std::vector<Form> forms = {
        {"plain", 16, [](size_t n) { return ::operator new(n); }, [](void* p, size_t) { ::operator delete(p); }},
        {"array", 16, [](size_t n) { return ::operator new[](n); }, [](void* p, size_t) { ::operator delete[](p); }},
        {"nothrow", 16, [](size_t n) { return ::operator new(n, std::nothrow); },
         [](void* p, size_t) { ::operator delete(p, std::nothrow); }},
        {"array nothrow", 16, [](size_t n) { return ::operator new[](n, std::nothrow); },
         [](void* p, size_t) { ::operator delete[](p, std::nothrow); }},
        {"sized", 16, [](size_t n) { return ::operator new(n); }, [](void* p, size_t n) { ::operator delete(p, n); }},
        {"array sized", 16, [](size_t n) { return ::operator new[](n); },
         [](void* p, size_t n) { ::operator delete[](p, n); }},
        {"aligned 64", 64, [](size_t n) { return ::operator new(n, align_val_t(64)); },
         [](void* p, size_t) { ::operator delete(p, align_val_t(64)); }},
        {"array aligned 4096", 4096, [](size_t n) { return ::operator new[](n, align_val_t(4096)); },
         [](void* p, size_t) { ::operator delete[](p, align_val_t(4096)); }},
        {"aligned sized 64", 64, [](size_t n) { return ::operator new(n, align_val_t(64)); },
         [](void* p, size_t n) { ::operator delete(p, n, align_val_t(64)); }},
        {"array aligned sized 4096", 4096, [](size_t n) { return ::operator new[](n, align_val_t(4096)); },
         [](void* p, size_t n) { ::operator delete[](p, n, align_val_t(4096)); }},
        {"aligned nothrow 4096", 4096, [](size_t n) { return ::operator new(n, align_val_t(4096), std::nothrow); },
         [](void* p, size_t) { ::operator delete(p, align_val_t(4096), std::nothrow); }},
        {"array aligned nothrow 64", 64, [](size_t n) { return ::operator new[](n, align_val_t(64), std::nothrow); },
         [](void* p, size_t) { ::operator delete[](p, align_val_t(64), std::nothrow); }},
        {"aligned below 16", 16, [](size_t n) { return ::operator new(n, align_val_t(4)); },
         [](void* p, size_t) { ::operator delete(p, align_val_t(4)); }},
    };
    Allocation_monitor monitor;
    for (const Form& form : forms) {
        for (size_t n : {0u, 1u, 100u, 5000u}) {
            Counts before = counts_of(monitor);
            void* p = form.allocate(n);
            Counts after = counts_of(monitor);
            ASSERT_NE(p, nullptr) << form.name;
            EXPECT_TRUE(aligned(p, form.alignment)) << form.name << " " << n;
            EXPECT_EQ(Allocation_monitor::get_requested_size(p), n) << form.name;
            std::memset(p, 0x5a, n);
            EXPECT_EQ(after.news - before.news, 1u) << form.name;
            // At least, not exactly: a block aligned wider than 16 also counts padding. The
            // release must take off the same amount, padding included, or the size would not
            // return to its start.
            EXPECT_GE(after.size - before.size, n + overhead) << form.name;
            form.release(p, n);
            Counts end = counts_of(monitor);
            EXPECT_EQ(end.deletes - before.deletes, 1u) << form.name;
            EXPECT_EQ(end.size, before.size) << form.name;
        }
    }
    EXPECT_EQ(monitor.get_illegal_free_count(), 0u);
}

TEST(Allocation_monitor, over_aligned_types_through_new_expressions) {
    struct alignas(64) Line {
        unsigned char bytes[64];
    };
    // The alignment rounds sizeof(Page) up from 100 to 4096, so pages[1] lies a full 4096 bytes
    // after pages[0] and is aligned just when the first element is.
    struct alignas(4096) Page {
        ~Page() { bytes[0] = 0; }
        unsigned char bytes[100];
    };
    Allocation_monitor monitor;
    Counts before = counts_of(monitor);
    Line* line = new Line();
    Line* lines = new Line[3]();
    Page* page = new Page();
    // Has a destructor, so the array carries a length cookie in front.
    Page* pages = new Page[2]();
    Counts after = counts_of(monitor);
    EXPECT_TRUE(aligned(line, 64));
    EXPECT_TRUE(aligned(lines, 64));
    EXPECT_TRUE(aligned(page, 4096));
    EXPECT_TRUE(aligned(pages, 4096));
    EXPECT_TRUE(aligned(&pages[1], 4096));
    std::memset(pages[1].bytes, 1, sizeof(pages[1].bytes));
    EXPECT_EQ(after.news - before.news, 4u);
    delete line;
    delete[] lines;
    delete page;
    delete[] pages;
    Counts end = counts_of(monitor);
    EXPECT_EQ(end.deletes - before.deletes, 4u);
    EXPECT_EQ(end.size, before.size);
}

TEST(Allocation_monitor, releasing_null_changes_no_count) {
    Allocation_monitor monitor;
    Counts before = counts_of(monitor);
    ::operator delete(nullptr);
    ::operator delete[](nullptr);
    ::operator delete(nullptr, size_t{16});
    ::operator delete(nullptr, std::align_val_t(64));
    ::operator delete[](nullptr, size_t{16}, std::align_val_t(4096));
    ::operator delete(nullptr, std::nothrow);
    Allocation_monitor::free(nullptr);
    Counts after = counts_of(monitor);
    EXPECT_EQ(after.news, before.news);
    EXPECT_EQ(after.deletes, before.deletes);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.illegal, before.illegal);
}

TEST(Allocation_monitor, impossible_requests_fail_without_counting) {
    Allocation_monitor monitor;
    volatile size_t huge = SIZE_MAX;
    Counts before = counts_of(monitor);
    EXPECT_EQ(Allocation_monitor::alloc(huge), nullptr);
    // The smallest request whose total wraps: SIZE_MAX - overhead + 1 plus overhead gives 0 in
    // size_t. Without an overflow check this would ask for a tiny block and hand it out as a huge
    // one.
    EXPECT_EQ(Allocation_monitor::alloc(huge - overhead + 1), nullptr);
    EXPECT_EQ(Allocation_monitor::alloc(huge - 100, 4096), nullptr);
    EXPECT_EQ(Allocation_monitor::alloc(16, 48), nullptr);  // not a power of two
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_THROW(static_cast<void>(::operator new(huge)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(::operator new[](huge, std::align_val_t(4096))), std::bad_alloc);
    Counts after = counts_of(monitor);
    EXPECT_EQ(after.news, before.news);
    EXPECT_EQ(after.size, before.size);
}

TEST(Allocation_monitor, platform_out_of_memory_throws_bad_alloc) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on requests this large";
#endif
    Allocation_monitor monitor;
    // Half the range leaves the sum with the overhead well inside size_t, so unlike the requests
    // of the test above this one overflows nothing and is refused by the platform.
    volatile size_t too_large = SIZE_MAX / 2;
    Counts before = counts_of(monitor);
    EXPECT_EQ(Allocation_monitor::alloc(too_large), nullptr);
    EXPECT_THROW(static_cast<void>(::operator new(too_large)), std::bad_alloc);
    EXPECT_EQ(counts_of(monitor).news, before.news);
}

// The block is made with no monitor installed, so its allocation is counted nowhere, yet its
// release is. The counters go below zero and wrap: 0 news - 1 delete prints as 4294967295, and the
// size is 2^32 - (40 + overhead).
TEST(Allocation_monitor, block_from_before_installation_released_after_lowers_the_counts) {
    void* early = Allocation_monitor::alloc(40);
    Allocation_monitor monitor;
    Allocation_monitor::free(early);
    // Taken before the summary, whose logging may allocate. The line must still show 0 news, so
    // the monitor has to read its counters before it allocates anything for the text.
    Counts after = counts_of(monitor);
    monitor.print_new_delete_count();

    EXPECT_EQ(after.news, 0u);
    EXPECT_EQ(after.deletes, 1u);
    EXPECT_EQ(after.size, static_cast<uint32_t>(0u - (40 + overhead)));
    EXPECT_EQ(after.illegal, 0u);
    EXPECT_EQ(first_line(zlt::test::read_file("Log.txt")),
              "Info : new count = 0, delete count = 1, alloced size = " + std::to_string(after.size) +
                  ", new - delete count = 4294967295, illigal free count = 0");
}

TEST(Allocation_monitor, double_free_is_counted_and_touches_nothing) {
    Allocation_monitor monitor;
    void* block = Allocation_monitor::alloc(24);
    // Volatile, so the compiler does not object to the deliberate misuse.
    void* volatile by_operator = ::operator new(24);
    Allocation_monitor::free(block);
    ::operator delete(by_operator);
    // No allocation may come between the first and the second release: malloc could hand the same
    // address out again, and the second release would then be a legal one.
    Counts after_first = counts_of(monitor);
    // The blocks are back with malloc: under AddressSanitizer any read of
    // their headers fails the test.
    Allocation_monitor::free(block);
    ::operator delete(by_operator);
    Counts after_second = counts_of(monitor);

    // Both count as illegal and nothing else moves, so the monitor has to know a dead block by its
    // address, without its header.
    EXPECT_EQ(after_second.illegal, after_first.illegal + 2);
    EXPECT_EQ(after_second.deletes, after_first.deletes);
    EXPECT_EQ(after_second.size, after_first.size);
    EXPECT_EQ(after_second.news, after_first.news);
}

TEST(Allocation_monitor, foreign_pointers_are_illegal_frees_and_never_released) {
    alignas(16) unsigned char on_stack[64];
    std::memset(on_stack, 0, sizeof(on_stack));
    void* volatile from_malloc = std::malloc(64);
    Allocation_monitor monitor;
    Counts before = counts_of(monitor);
    Allocation_monitor::free(on_stack + 32);
    ::operator delete(from_malloc);
    Counts after = counts_of(monitor);
    EXPECT_EQ(after.illegal, before.illegal + 2);
    EXPECT_EQ(after.deletes, before.deletes);
    EXPECT_EQ(after.size, before.size);
    // Still ours to give back: the monitor did not.
    std::free(from_malloc);
}

TEST(Allocation_monitor, uninstalled_double_free_is_harmless) {
    void* block = Allocation_monitor::alloc(100);
    Allocation_monitor::free(block);
    Allocation_monitor::free(block);
    EXPECT_EQ(Allocation_monitor::get_instance_pointer(), nullptr);
}

TEST(Allocation_monitor, nothing_is_counted_after_removal) {
    void* kept;
    {
        Allocation_monitor first;
        EXPECT_EQ(Allocation_monitor::get_instance_pointer(), &first);
        kept = Allocation_monitor::alloc(100);
    }
    EXPECT_EQ(Allocation_monitor::get_instance_pointer(), nullptr);
    // Released uncounted, and a block of the removed monitor still goes back.
    void* later = Allocation_monitor::alloc(50);
    Allocation_monitor::free(later);
    Allocation_monitor::free(kept);
    Allocation_monitor::free(kept);
    // Made while no monitor is installed and released under second, which so sees a delete without
    // a new: its size wraps to 2^32 - (70 + overhead).
    void* still_live = Allocation_monitor::alloc(70);

    Allocation_monitor second;
    Allocation_monitor::free(still_live);
    // The one illegal free that second counts. It must come after the release of still_live: that
    // block might have been placed at the old address of kept, and would then be freed here as a
    // live one.
    Allocation_monitor::free(kept);
    Counts counts = counts_of(second);
    EXPECT_EQ(counts.news, 0u);
    EXPECT_EQ(counts.deletes, 1u);
    EXPECT_EQ(counts.size, static_cast<uint32_t>(0u - (70 + overhead)));
    EXPECT_EQ(counts.illegal, 1u);
}

TEST(Allocation_monitor, second_monitor_throws_and_the_first_stays) {
    Allocation_monitor first;
    // A constructor that throws leaves no object, so the destructor of second does not run. That
    // matters, as the destructor logs a summary and uninstalls the monitor.
    EXPECT_THROW({ Allocation_monitor second; }, std::bad_exception);
    EXPECT_EQ(Allocation_monitor::get_instance_pointer(), &first);
    // The failed one logged nothing and removed nothing.
    EXPECT_FALSE(zlt::test::file_exists("Log.txt"));
    Counts before = counts_of(first);
    void* block = Allocation_monitor::alloc(8);
    EXPECT_EQ(first.get_new_count(), before.news + 1);
    Allocation_monitor::free(block);
}

TEST(Allocation_monitor, summary_line_reads_exactly_and_is_logged_again_on_destruction) {
    zlt::system::Logger::log(zlt::system::Log_type::Info, "system start");
    void* live[2];
    void* gone[3];
    {
        Allocation_monitor monitor;
        // Each block counts 80 bytes with its overhead, so the two live ones make the 160 of the
        // expected line.
        for (void*& block : live) block = Allocation_monitor::alloc(80 - overhead);
        size_t size = 1;
        // Blocks of 10, 100 and 1000 bytes. Released before the summary, they raise both counts
        // and leave the size alone: 2 + 3 = 5 news, 3 deletes.
        for (void*& block : gone) block = ::operator new(size *= 10);
        for (void* block : gone) ::operator delete(block);
        monitor.print_new_delete_count();
        for (void* block : live) Allocation_monitor::free(block);
    }
    std::string log = zlt::test::read_file("Log.txt");
    std::string expected_start =
        "Info : system start\n"
        "Info : new count = 5, delete count = 3, alloced size = 160, new - delete count = 2, illigal free count = 0\n";
    ASSERT_EQ(log.compare(0, expected_start.size(), expected_start), 0) << log;
    // Whatever the logger allocated on the way has been given back.
    std::string last = log.substr(expected_start.size());
    // The first summary may have made the logger allocate, so the new and delete counts of the
    // last line are not known in advance. Its start and its end, where the balance is zero, are
    // compared instead.
    std::string tail = ", alloced size = 0, new - delete count = 0, illigal free count = 0\n";
    EXPECT_EQ(last.compare(0, 19, "Info : new count = "), 0) << last;
    EXPECT_NE(last.find(", delete count = "), std::string::npos) << last;
    ASSERT_GE(last.size(), tail.size());
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
}

namespace {

struct Worker {
    static constexpr int iterations = 20000;
    // A multiple of 5 and 7: each slot is always refilled the same way, so
    // the reallocation below knows the old block's total size.
    static constexpr int ring_size = 700;
    int index = 0;
    void* ring[ring_size] = {};
    uint64_t kept_size = 0;
    // Set when holding the lock did not keep other threads' counts out.
    bool lock_leaked = false;
};

// Gives 0 to 299 bytes from worker and turn alone, so that the sum at the end of run_worker can
// compute the sizes again instead of storing them. Worker 2 at turn 10 gets (262 + 370) % 300 =
// 32.
size_t size_for(int worker, int i) { return static_cast<size_t>((worker * 131 + i * 37) % 300); }

// Raw POSIX threads: std::thread allocates its own state, which would show
// in the counts.
void* run_worker(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    // Dereferenced at once, so a monitor must be installed before the thread starts and stay until
    // it is joined.
    Allocation_monitor& monitor = *Allocation_monitor::get_instance_pointer();
    // A turn releases what its slot holds and puts a new block there. In the first 700 turns the
    // slots are null, which counts nothing, so a worker makes 20000 blocks, releases 19300 and
    // leaves 700 live.
    for (int i = 0; i < Worker::iterations; ++i) {
        void*& slot = worker.ring[i % Worker::ring_size];
        size_t n = size_for(worker.index, i);
        if (worker.index == 0 && i % 7 == 0) {
            // Reallocation the way the interpreter does it: one step under
            // the monitor's lock, measured by the alloced size around it.
            std::lock_guard<zlt::system::Mutex> hold(monitor.get_lock());
            // Read under the lock held above. alloc and free need that lock too, so it has to let
            // the thread that holds it take it again.
            uint32_t before = monitor.get_alloced_size();
            void* grown = Allocation_monitor::alloc(n);
            if (slot != nullptr) {
                std::memcpy(grown, slot, std::min(n, Allocation_monitor::get_requested_size(slot)));
                uint32_t old_total = static_cast<uint32_t>(Allocation_monitor::get_requested_size(slot) + overhead);
                Allocation_monitor::free(slot);
                // Compared modulo 2^32, so shrinking works too: from 100 to 10 bytes both sides
                // are 2^32 - 90. Another difference means that some other thread was counted while
                // the lock was held.
                if (monitor.get_alloced_size() - before != static_cast<uint32_t>(n + overhead) - old_total)
                    worker.lock_leaked = true;
            } else if (monitor.get_alloced_size() - before != n + overhead) {
                worker.lock_leaked = true;
            }
            slot = grown;
            continue;
        }
        ::operator delete(slot);
        slot = (i % 5 == 0) ? ::operator new(n, std::align_val_t(64)) : ::operator new[](n);
        if (n > 0) static_cast<unsigned char*>(slot)[n - 1] = 1;
    }
    for (int i = 0; i < Worker::ring_size; ++i) {
        // Walks the last 700 turns, 19300 to 19999. Each slot was last filled in exactly one of
        // them, so the sum covers the ring, though i is not the slot: turn 19300 filled slot 400.
        int last = Worker::iterations - Worker::ring_size + i;
        size_t n = size_for(worker.index, last);
        // Repeats the choice made in the loop, and must change with it: the reallocating turns of
        // worker 0 use the default alignment even where 5 divides the turn.
        bool wide = !(worker.index == 0 && last % 7 == 0) && last % 5 == 0;
        // A block aligned to 64 counts 64 - 16 = 48 bytes more than one aligned to 16, so 100
        // bytes come to 148 + overhead.
        worker.kept_size += n + overhead + (wide ? 64 - 16 : 0);
    }
    return nullptr;
}

}  // namespace

// Kept out of line, so that its frame stands in the stack.
__attribute__((noinline)) void* allocate_for_the_trace(size_t size) { return ::operator new(size); }

TEST(Allocation_monitor, trace_gives_the_stack_of_each_block_left_live) {
    ASSERT_EQ(setenv("ZLT_ALLOCATION_TRACE", "live_blocks.txt", 1), 0);
    // The log file's buffer comes with the first line, before the monitor as in the player.
    zlt::system::Logger::log(zlt::system::Log_type::Info, "system start");
    void* kept = nullptr;
    {
        Allocation_monitor monitor;
        // Still live when the monitor goes, so it is the block the trace must name, with the
        // requested 1234 bytes and no overhead. The one of 4321 is released at once and must not
        // show.
        kept = allocate_for_the_trace(1234);
        ::operator delete(allocate_for_the_trace(4321));
        // Its blocks, like every other, carry the whole request.
        std::memset(kept, 0x5a, 1234);
    }
    unsetenv("ZLT_ALLOCATION_TRACE");
    const std::string trace = zlt::test::read_file("live_blocks.txt");
    EXPECT_EQ(trace.rfind("block 1234\n", 0), 0u) << trace;
    // The search starts past the header checked above, so a hit would be a second live block.
    EXPECT_EQ(trace.find("block ", 1), std::string::npos) << trace;
    // Frames as object and offset: the test program's own among them.
    char self[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer and the - 1 keep one after the path.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    EXPECT_NE(trace.find(std::string("  ") + self + " 0x"), std::string::npos) << trace;
    // Released after the monitor has gone, its stack with it (the leak checker would see it).
    ::operator delete(kept);
}

TEST(Allocation_monitor, counts_from_many_threads_add_up) {
    const int thread_count = 8;
    static Worker workers[thread_count];
    pthread_t threads[thread_count];
    Allocation_monitor monitor;
    Counts before = counts_of(monitor);
    for (int t = 0; t < thread_count; ++t) {
        workers[t].index = t;
        ASSERT_EQ(pthread_create(&threads[t], nullptr, run_worker, &workers[t]), 0);
    }
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
    Counts after = counts_of(monitor);

    uint64_t kept = 0;
    for (const Worker& worker : workers) {
        kept += worker.kept_size;
        EXPECT_FALSE(worker.lock_leaked) << worker.index;
    }
    // 8 * 20000 = 160000 blocks. 8 * 700 = 5600 are still in the rings, so 154400 deletes are due
    // at first, and the other 5600 come when the rings are released at the end.
    const uint32_t total = thread_count * Worker::iterations;
    EXPECT_EQ(after.news - before.news, total);
    EXPECT_EQ(after.deletes - before.deletes, total - thread_count * Worker::ring_size);
    EXPECT_EQ(after.size - before.size, static_cast<uint32_t>(kept));
    EXPECT_EQ(after.illegal, before.illegal);

    for (Worker& worker : workers)
        for (void* block : worker.ring) ::operator delete(block);
    Counts end = counts_of(monitor);
    EXPECT_EQ(end.deletes - before.deletes, total);
    EXPECT_EQ(end.size, before.size);
}

TEST(Allocation_monitor, summary_does_not_deadlock_with_a_handler_that_allocates) {
    // The handler runs under the logger's lock and allocates, so it needs the
    // monitor's lock inside the logger's: the summary must not take them the
    // other way round.
    struct Allocating_handler : zlt::system::Log_handler {
        // Set by the worker from inside the logger's lock and polled by the main thread, so that
        // the summary starts while the worker is still in the handler.
        std::atomic<bool> entered{false};
        void log(zlt::system::Log_type::Enum, const std::string& message) override {
            // The monitor's summaries come through this handler too and must pass without the
            // wait.
            if (message != "from worker") return;
            entered = true;
            // Give the main thread time to start its summary meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Long enough to outgrow the buffer inside std::string, so the copy really calls
            // operator new.
            std::string copy = message + " copied into a block of its own";
            (void)copy;
        }
    };
    Allocating_handler handler;
    // The monitor logs once more on destruction, so the handler stays set until the monitor's
    // scope has ended and is removed before it goes out of scope itself.
    zlt::system::Logger::set_handler(&handler);
    {
        Allocation_monitor monitor;
        std::thread worker([] { zlt::system::Logger::log(zlt::system::Log_type::Info, "from worker"); });
        while (!handler.entered) std::this_thread::yield();
        // If the monitor's lock were held while logging, this thread would wait for the logger and
        // the worker for the monitor, and the test would hang rather than fail.
        monitor.print_new_delete_count();
        worker.join();
    }
    zlt::system::Logger::set_handler(nullptr);
    std::string log = zlt::test::read_file("Log.txt");
    EXPECT_EQ(log.compare(0, 19, "Info : from worker\n"), 0) << log;
}
