#include "system/limits.h"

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

}  // namespace

Limits::Values Limits::get() {
    std::lock_guard<std::mutex> hold(lock());
    return current();
}

void Limits::set(const Values& values) {
    std::lock_guard<std::mutex> hold(lock());
    current() = values;
}

void Limits::reset() { set(Values()); }

}  // namespace zlt::system
