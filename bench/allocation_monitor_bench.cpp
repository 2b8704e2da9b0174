// Cost of a new/delete pair through the monitor, installed and not, against
// plain malloc/free, on one thread and on several at once. Run by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "system/allocation_monitor.h"

namespace {

// Each slot is released again 256 rounds after it was filled, so blocks die oldest first, with 256
// others allocated in between.
constexpr int live_blocks = 256;
constexpr int rounds = 2000000;

template <class Allocate, class Release>
void churn(Allocate allocate, Release release) {
    void* ring[live_blocks] = {};
    for (int i = 0; i < rounds; ++i) {
        void*& slot = ring[i % live_blocks];
        if (slot != nullptr) release(slot);
        // Sizes run from 16 to 255 bytes: round 7 gives 259 % 240 = 19, so 35 bytes. They repeat
        // every 240 rounds but slots every 256, so a slot's next block has another size.
        slot = allocate(static_cast<size_t>(16 + (i * 37) % 240));
        // The volatile write uses the block, which keeps the compiler from dropping the allocation
        // and release as a pair without effect.
        static_cast<volatile unsigned char*>(slot)[0] = 1;
    }
    for (void* block : ring)
        if (block != nullptr) release(block);
}

template <class Allocate, class Release>
double nanoseconds_per_pair(int threads, Allocate allocate, Release release) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back([=] { churn(allocate, release); });
    for (std::thread& worker : workers) worker.join();
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    // Divides by the pairs of all threads together: four threads make 8000000 pairs, so perfect
    // scaling would show a quarter of the single-thread figure.
    return spent.count() / (static_cast<double>(rounds) * threads);
}

void run(const char* label, int threads) {
    auto with_new = [](size_t n) { return ::operator new(n); };
    auto with_delete = [](void* p) { ::operator delete(p); };
    auto with_malloc = [](size_t n) { return std::malloc(n); };
    auto with_free = [](void* p) { std::free(p); };
    std::printf("%-10s threads %d: malloc/free %7.1f ns", label, threads,
                nanoseconds_per_pair(threads, with_malloc, with_free));
    std::printf(", new/delete uncounted %7.1f ns", nanoseconds_per_pair(threads, with_new, with_delete));
    zlt::system::Allocation_monitor monitor;
    std::printf(", counted %7.1f ns (wall time / pairs)\n", nanoseconds_per_pair(threads, with_new, with_delete));
}

}  // namespace

int main() {
    unsigned cores = std::thread::hardware_concurrency();
    run("single", 1);
    // hardware_concurrency() may return 0 when the count is unknown; that and a single core both
    // give two threads.
    run("multi", cores > 1 ? static_cast<int>(cores) : 2);
    return 0;
}
