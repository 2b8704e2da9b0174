/*
 * Looks up and registers textures by name, each method under the pool's lock. Creating one only
 * connects a loader to it; the image file is not opened here.
 */
#include "renderer/texture_pool.h"

#include <mutex>

#include "renderer/renderer_base.h"
#include "renderer/texture_loader_standard_image.h"
#include "renderer/texture_standard.h"

namespace zlt::renderer {

Texture_pool::Texture_pointer Texture_pool::get_texture(const std::string& name) {
    std::lock_guard<system::Mutex> hold(lock);
    auto found = by_name.find(name);
    if (found == by_name.end()) return Texture_pointer();
    // The returned pointer shares ownership, so the texture outlives a later replacement of its
    // entry.
    return found->second;
}

Texture_pool::Texture_pointer Texture_pool::create_standard_local_file_image(
    const std::string& name, const std::string& path, system::Memory_charge entry) {
    std::lock_guard<system::Mutex> hold(lock);
    if (renderer == nullptr) return Texture_pointer();
    auto loader = std::make_unique<Texture_loader_standard_image>();
    loader->hold(std::move(entry));
    Texture_standard* made = renderer->get_texture_standard();
    if (made == nullptr) return Texture_pointer();
    Texture_pointer texture(made);
    loader->file_name = path;
    loader->image_pixels = image_pixels;
    loader->source = Texture_loader_standard_image::Source_type::local_file;
    // The loader is fully set up before this point, where the texture takes over the raw pointer.
    made->set_loader(loader.release());
    // Whoever still holds a replaced texture keeps it alive.
    by_name[name] = texture;
    return texture;
}

bool Texture_pool::add(const std::string& name, const Texture_pointer& texture) {
    std::lock_guard<system::Mutex> hold(lock);
    return by_name.emplace(name, texture).second;
}

}  // namespace zlt::renderer
