#pragma once
#include <cstdint>
#include <vector>

namespace zlt::system {

// The thread index table: entry i holds i while index i belongs to a running
// thread, -1 while it is free. Entry 0 is the main thread's. Every operation
// runs under the global mutex.
class Thread_create_event_group {
public:
    Thread_create_event_group();
    virtual ~Thread_create_event_group();

    // Takes the lowest free index (never 0), growing the table when all are in use.
    int32_t take_index();
    void free_index(int32_t index);
    // Empties the table and gives its storage back (shutdown, after every thread ended).
    void clear();

    std::vector<int32_t> table;
};

}  // namespace zlt::system
