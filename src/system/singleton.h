#pragma once
#include <atomic>
#include <mutex>

#include "system/mutex.h"

namespace zlt::system {

// One process-wide T, created on first use under the global mutex and
// destroyed at process exit.
template <class T>
class Singleton {
public:
    static T* get_instance() {
        static std::atomic<T*> instance_pointer{nullptr};
        T* pointer = instance_pointer.load(std::memory_order_acquire);
        if (pointer != nullptr) return pointer;
        std::lock_guard<Mutex> hold(Mutex::get_global_mutex());
        pointer = instance_pointer.load(std::memory_order_relaxed);
        if (pointer != nullptr) return pointer;
        static T instance;
        instance_pointer.store(&instance, std::memory_order_release);
        return &instance;
    }
};

}  // namespace zlt::system
