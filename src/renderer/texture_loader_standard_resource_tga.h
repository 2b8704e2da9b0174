#pragma once
#include <cstdint>
#include <string>

#include "graphics/bitmap.h"
#include "renderer/texture_loader_base.h"

namespace zlt::renderer {

// An uncompressed 32-bit TGA among the packaged resources. No lock: its
// restore_device runs after its restore_data has finished.
class Texture_loader_standard_resource_tga : public Texture_loader_base {
public:
    ~Texture_loader_standard_resource_tga() override;

    int clear() override;
    int restore_data() override;
    int restore_device() override;

    std::string file_name;
    int32_t original_width = 0;
    int32_t original_height = 0;
    graphics::Bitmap* pending_bitmap = nullptr;
};

}  // namespace zlt::renderer
