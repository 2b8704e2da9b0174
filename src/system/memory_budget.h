#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace zlt::system {

class Memory_charge;

// Bytes one project may hold at once: the interpreter's blocks and what its
// scripts make the engine keep. Made once per project; what is held against
// it is held by Memory_charge only, each charge by the thing whose memory it
// stands for. A charge past the limit is refused whole and counted; callers
// turn a refusal into an error the game sees. Any thread.
class Memory_budget {
public:
    explicit Memory_budget(uint64_t limit) : limit(limit) {}
    Memory_budget(const Memory_budget&) = delete;
    Memory_budget& operator=(const Memory_budget&) = delete;

    uint64_t get_limit() const { return limit; }
    uint64_t get_used() const { return used.load(std::memory_order_relaxed); }
    // Charges refused so far.
    uint64_t get_refusals() const { return refusals.load(std::memory_order_relaxed); }

    // "1024 MiB" for whole mebibytes, else the bytes: how messages name a limit.
    static std::string text_of(uint64_t bytes);
    // "would pass the game's memory budget of <limit>": how a refusal names it.
    std::string passed_text() const;

private:
    friend class Memory_charge;

    // False, charging nothing, when `bytes` more would pass the limit.
    bool charge(uint64_t bytes) {
        const uint64_t before = used.fetch_add(bytes, std::memory_order_relaxed);
        if (before + bytes <= limit && before + bytes >= before) return true;
        used.fetch_sub(bytes, std::memory_order_relaxed);
        refusals.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    void release(uint64_t bytes) { used.fetch_sub(bytes, std::memory_order_relaxed); }

    const uint64_t limit;
    std::atomic<uint64_t> used{0};
    std::atomic<uint64_t> refusals{0};
};

}  // namespace zlt::system
