#pragma once
#include <set>

#include "system/mutex.h"
#include "system/resource_reader.h"
#include "system/restorable.h"

namespace zlt::renderer {

// The restorable device resources to rebuild after the device was lost.
// Entries are owned by their textures. Textures come and go on the main
// thread and on the script worker, so insertion, removal and every walk of
// the set hold `lock`.
class Renderer_resources {
public:
    using Set = std::set<system::Restorable*>;

    virtual ~Renderer_resources();

    void insert(system::Restorable* resource);
    void erase(system::Restorable* resource);
    bool contains(system::Restorable* resource);
    size_t size();

    system::Resource_reader resource_reader;
    // Ascending address order.
    Set resources;
    // The root scene's cursor while it queues restore jobs.
    Set::iterator position = resources.end();
    system::Mutex lock;
};

}  // namespace zlt::renderer
