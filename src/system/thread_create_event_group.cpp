/*
 * Hands out small thread numbers that are reused once given back. Thread takes one before its body
 * and frees it afterwards; the scan from slot 0 makes the lowest free number win.
 */
#include "system/thread_create_event_group.h"

#include <mutex>

#include "system/mutex.h"

namespace zlt::system {

Thread_create_event_group::Thread_create_event_group() {
    table.reserve(32);
    table.push_back(0);
}

Thread_create_event_group::~Thread_create_event_group() {}

int32_t Thread_create_event_group::take_index() {
    std::lock_guard<Mutex> hold(Mutex::get_global_mutex());
    // After clear the main thread's entry is gone; a late thread must still not get 0.
    if (table.empty()) table.push_back(0);
    size_t index = 0;
    while (index < table.size() && table[index] == static_cast<int32_t>(index)) ++index;
    // With 0, 1 and 2 taken the scan stops at 3, the table's size, and a slot is appended.
    if (index == table.size()) table.push_back(-1);
    table[index] = static_cast<int32_t>(index);
    return static_cast<int32_t>(index);
}

void Thread_create_event_group::free_index(int32_t index) {
    std::lock_guard<Mutex> hold(Mutex::get_global_mutex());
    // Index 0 stays reserved, and an index freed after clear is ignored.
    if (index <= 0 || static_cast<size_t>(index) >= table.size()) return;
    table[static_cast<size_t>(index)] = -1;
}

void Thread_create_event_group::clear() {
    std::lock_guard<Mutex> hold(Mutex::get_global_mutex());
    // Swapping with an empty vector frees the storage, which vector's own clear would keep.
    std::vector<int32_t>().swap(table);
}

}  // namespace zlt::system
