#pragma once
#include <cstdint>
#include <memory>

#include "system/memory_budget.h"

namespace zlt::system {

// Bytes held against a budget by whatever owns this, given back when it is
// released or goes: it moves with the memory it stands for.
class Memory_charge {
public:
    Memory_charge() = default;
    ~Memory_charge() { release(); }
    Memory_charge(const Memory_charge&) = delete;
    Memory_charge& operator=(const Memory_charge&) = delete;
    Memory_charge(Memory_charge&& other) noexcept { swap(other); }
    Memory_charge& operator=(Memory_charge&& other) noexcept {
        Memory_charge(std::move(other)).swap(*this);
        return *this;
    }

    // Gives back what this held, then charges `bytes` to `budget` (none:
    // nothing is counted). False, holding nothing, when it has no room.
    bool take(const std::shared_ptr<Memory_budget>& budget, uint64_t bytes) {
        release();
        if (!budget || !budget->charge(bytes)) return !budget;
        to = budget;
        held = bytes;
        return true;
    }
    void release() {
        if (to) to->release(held);
        to.reset();
        held = 0;
    }
    void swap(Memory_charge& other) noexcept {
        to.swap(other.to);
        std::swap(held, other.held);
    }

private:
    std::shared_ptr<Memory_budget> to;
    uint64_t held = 0;
};

}  // namespace zlt::system
