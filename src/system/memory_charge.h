#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "system/memory_budget.h"

namespace zlt::system {

// Bytes held against a budget by whatever owns this, given back when it is
// released or goes: it moves with the memory it stands for. Without a
// budget nothing is counted and every size fits. One thread at a time.
class Memory_charge {
public:
    Memory_charge() = default;
    explicit Memory_charge(std::shared_ptr<Memory_budget> budget) : to(std::move(budget)) {}
    ~Memory_charge() { release(); }
    Memory_charge(const Memory_charge&) = delete;
    Memory_charge& operator=(const Memory_charge&) = delete;
    Memory_charge(Memory_charge&& other) noexcept { swap(other); }
    Memory_charge& operator=(Memory_charge&& other) noexcept {
        Memory_charge(std::move(other)).swap(*this);
        return *this;
    }

    // Holds `bytes` from now on, growing or shrinking what it held; false,
    // holding what it held, when the budget has no room for the growth.
    bool set(uint64_t bytes) {
        if (to && bytes > held && !to->charge(bytes - held)) return false;
        if (to && bytes < held) to->release(held - bytes);
        held = bytes;
        return true;
    }
    // Gives back what this held and holds `bytes` of `budget` from now on;
    // false, holding nothing, when it has no room.
    bool take(std::shared_ptr<Memory_budget> budget, uint64_t bytes) {
        release();
        to = std::move(budget);
        return set(bytes);
    }
    void release() { set(0); }

    uint64_t get() const { return held; }
    const std::shared_ptr<Memory_budget>& get_budget() const { return to; }

    void swap(Memory_charge& other) noexcept {
        to.swap(other.to);
        std::swap(held, other.held);
    }

private:
    std::shared_ptr<Memory_budget> to;
    uint64_t held = 0;
};

}  // namespace zlt::system
