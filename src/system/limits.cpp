/*
 * Keeps one process-wide set of limits behind a mutex. Each set, reset included, replaces it whole
 * and raises a counter, so a reader holding a copy can compare generation without locking to
 * notice a change.
 */
#include "system/limits.h"

#include <atomic>
#include <mutex>

namespace zlt::system {

namespace {

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

Limits::Values& current() {
    static Limits::Values values;
    return values;
}

std::atomic<uint64_t>& sets() {
    static std::atomic<uint64_t> count{0};
    return count;
}

}  // namespace

Limits::Values Limits::get() {
    std::lock_guard<std::mutex> hold(lock());
    return current();
}

void Limits::set(const Values& values) {
    std::lock_guard<std::mutex> hold(lock());
    current() = values;
    sets().fetch_add(1, std::memory_order_release);
}

uint64_t Limits::generation() { return sets().load(std::memory_order_acquire); }

void Limits::reset() { set(Values()); }

}  // namespace zlt::system
