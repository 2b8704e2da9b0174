/*
 * Ties a loader's lifetime to its texture and its registry entry: set_loader is the one place that
 * deletes, registers and links it. The size methods are defaults that store nothing and report 0.
 */
#include "renderer/texture_base.h"

#include "renderer/renderer_resources.h"
#include "renderer/texture_loader_base.h"
#include "renderer/texture_standard.h"

namespace zlt::renderer {

Texture_base::Texture_base(Renderer_base* renderer, Renderer_resources* registry)
    : renderer(renderer), registry(registry) {}

Texture_base::~Texture_base() {
    // The derived parts are gone: the loader must not call back into them.
    if (loader != nullptr) loader->texture = nullptr;
    set_loader(nullptr);
}

// Only removes the entry; the loader stays held until set_loader deletes it.
void Texture_base::leave_registry() {
    if (loader != nullptr && registry != nullptr) registry->erase(loader);
}

void Texture_base::set_width(unsigned) {}
unsigned Texture_base::get_width() { return 0; }
void Texture_base::set_height(unsigned) {}
unsigned Texture_base::get_height() { return 0; }
void Texture_base::set_original_width(unsigned) {}
unsigned Texture_base::get_original_width() { return 0; }
void Texture_base::set_original_height(unsigned) {}
unsigned Texture_base::get_original_height() { return 0; }
void Texture_base::clear() {}

void Texture_base::set_loader(Texture_loader_base* new_loader) {
    // Setting the held loader again must stop here, or it would be deleted and then stored.
    if (new_loader == loader) return;
    if (loader != nullptr) {
        // Erased before the delete, so the registry never holds a dangling pointer.
        if (registry != nullptr) registry->erase(loader);
        delete loader;
        loader = nullptr;
    }
    if (new_loader != nullptr) {
        // Null when this texture is not a Texture_standard.
        new_loader->texture = dynamic_cast<Texture_standard*>(this);
        if (registry != nullptr) registry->insert(new_loader);
    }
    loader = new_loader;
}

}  // namespace zlt::renderer
