#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "renderer/texture_base.h"
#include "system/limits.h"
#include "system/memory_charge.h"
#include "system/mutex.h"

namespace zlt::renderer {

class Renderer_base;

// Textures shared by name, used from the main thread and the script worker.
class Texture_pool {
public:
    using Texture_pointer = boost::shared_ptr<Texture_base>;

    // A copy: the map may change on another thread right after the lookup.
    Texture_pointer get_texture(const std::string& name);
    // A texture whose image loader reads the local file `path`, stored
    // under `name` in place of any texture there. It gets its image when
    // the resources are restored. Null without a renderer. The texture holds
    // `entry` (the charge of entry_bytes the caller took) for its life, and
    // charges its pixels once read to the same budget.
    Texture_pointer create_standard_local_file_image(const std::string& name, const std::string& path,
                                                     system::Memory_charge entry = system::Memory_charge());
    // False, changing nothing, when `name` is taken.
    bool add(const std::string& name, const Texture_pointer& texture);

    system::Mutex lock;
    std::map<std::string, Texture_pointer> by_name;
    Renderer_base* renderer = nullptr;
    // Pixels (width x height) each image the pool's loaders decode may have;
    // set before another thread uses the pool.
    uint64_t image_pixels = system::Limits().image_pixels;
};

}  // namespace zlt::renderer
