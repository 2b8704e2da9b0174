#pragma once
#include <cstdint>
#include <string>

#include "graphics/bitmap.h"
#include "renderer/texture_loader_base.h"
#include "system/mutex.h"

namespace zlt::renderer {

// A PNG, JPEG or 32-bit TGA file (told by its first bytes) for its texture.
// restore_data decodes on any thread into a pending bitmap padded to powers
// of two; restore_device uploads it on the main thread; clear drops both.
class Texture_loader_standard_image : public Texture_loader_base {
public:
    struct Source_type {
        enum Enum { local_file = 0, resource = 1 };
    };

    Texture_loader_standard_image();
    ~Texture_loader_standard_image() override;

    int clear() override;
    int restore_data() override;
    int restore_device() override;

    bool has_pending_bitmap();

    // Guards the pending bitmap between the worker and the main thread.
    system::Mutex lock;
    std::string file_name;
    int32_t original_width = 0;
    int32_t original_height = 0;
    graphics::Bitmap* pending_bitmap = nullptr;
    int32_t source = Source_type::resource;
    // Why the file did not decode, once logged; empty after a success.
    std::string reported;
};

}  // namespace zlt::renderer
