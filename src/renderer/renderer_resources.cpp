/*
 * Keeps a set of resource pointers under one lock, so that threads can add, remove and look up
 * entries. Removal also moves the shared cursor on when it rests on the entry that goes.
 */
#include "renderer/renderer_resources.h"

#include <mutex>

namespace zlt::renderer {

Renderer_resources::~Renderer_resources() {
    std::lock_guard<system::Mutex> hold(lock);
    resources.clear();
}

void Renderer_resources::insert(system::Restorable* resource) {
    if (resource == nullptr) return;
    std::lock_guard<system::Mutex> hold(lock);
    resources.insert(resource);
}

// Null or unknown pointers are simply not found, so erasing twice does no harm.
void Renderer_resources::erase(system::Restorable* resource) {
    std::lock_guard<system::Mutex> hold(lock);
    Set::iterator found = resources.find(resource);
    if (found == resources.end()) return;
    // A cursor on the erased entry would dangle.
    if (position == found) position = std::next(found);
    resources.erase(found);
}

bool Renderer_resources::contains(system::Restorable* resource) {
    std::lock_guard<system::Mutex> hold(lock);
    return resources.count(resource) != 0;
}

size_t Renderer_resources::size() {
    std::lock_guard<system::Mutex> hold(lock);
    return resources.size();
}

}  // namespace zlt::renderer
