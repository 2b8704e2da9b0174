#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/bitmap.h"
#include "renderer/texture_loader_base.h"
#include "system/limits.h"
#include "system/memory_charge.h"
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

    // What a texture of the pool keeps beside its pixels (texture, loader,
    // registry and map entries), a little over their sizes, plus its texts.
    static constexpr uint64_t engine_bytes = 512;
    static uint64_t entry_bytes(const std::string& name, const std::string& path) {
        return engine_bytes + name.size() + path.size();
    }
    // Holds the charge of the texture's entry from now on; its budget also
    // carries the pixels once read, until the loader is gone.
    void hold(system::Memory_charge entry);
    bool pixels_refused() const override { return over_budget.load(); }

    // Guards the pending bitmap between the worker and the main thread.
    system::Mutex lock;
    std::string file_name;
    // Pixels (width x height) the image may have; set before the loader
    // is handed to its texture. Its sides are bounded by the renderer's device.
    uint64_t image_pixels = system::Limits().image_pixels;
    int32_t original_width = 0;
    int32_t original_height = 0;
    graphics::Bitmap* pending_bitmap = nullptr;
    int32_t source = Source_type::resource;
    // Why the file did not decode, once logged; empty after a success.
    std::string reported;

private:
    // Its entry and texts, and its pixels (the padded size of the last image
    // read): guarded by `lock`.
    system::Memory_charge entry_charge;
    system::Memory_charge pixel_charge;
    std::atomic<bool> over_budget{false};
};

}  // namespace zlt::renderer
