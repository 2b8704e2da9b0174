/*
 * Loads a packaged TGA in two steps: restore_data decodes and pads it into pending_bitmap, and
 * restore_device uploads that bitmap and frees it. Every failure is a plain 0 without a log line.
 * The two steps share the pending bitmap and the original size unguarded, so calls on one loader
 * must follow one another.
 */
#include "renderer/texture_loader_standard_resource_tga.h"

#include "graphics/bitmap_loader_tga.h"
#include "renderer/renderer_base.h"
#include "renderer/texture_loader_utility.h"
#include "renderer/texture_standard.h"
#include "system/limits.h"
#include "system/logger.h"
#include "system/resource_reader.h"

namespace zlt::renderer {

Texture_loader_standard_resource_tga::~Texture_loader_standard_resource_tga() {
    Texture_loader_standard_resource_tga::clear();
}

int Texture_loader_standard_resource_tga::clear() {
    delete pending_bitmap;
    pending_bitmap = nullptr;
    if (texture != nullptr) texture->clear();
    return 1;
}

int Texture_loader_standard_resource_tga::restore_data() {
    // The resource reader belongs to the renderer, so nothing can be read until the texture is set
    // and has one.
    if (texture == nullptr || texture->get_renderer() == nullptr) return 0;
    const system::Resource_reader& resources = texture->get_renderer()->get_renderer_resources().resource_reader;
    system::Resource_reader::Reader reader;
    if (!resources.get_reader_stream(file_name, reader) || reader.stream == nullptr) return 0;
    graphics::Bitmap picture;
    // The player's own pictures: the default pixel budget.
    const auto limit = graphics::Bitmap_size_limit::for_device(texture->get_renderer()->get_texture_side(),
                                                               system::Limits().image_pixels);
    if (graphics::Bitmap_loader_tga::load_stream(*reader.stream, picture, limit) == 0) return 0;
    graphics::Bitmap* padded = Texture_loader_utility::new_padded(picture);
    if (padded == nullptr) return 0;
    // The size before padding: a 100 x 60 picture sits in 128 x 64 texels, and the upload passes
    // on both sizes.
    original_width = picture.width;
    original_height = picture.height;
    // Reached only when everything above has succeeded, so a failed reload keeps the bitmap that
    // was pending before.
    delete pending_bitmap;
    pending_bitmap = padded;
    return 1;
}

int Texture_loader_standard_resource_tga::restore_device() {
    if (pending_bitmap == nullptr || texture == nullptr) return 0;
    system::Logger::log(system::Log_type::Debug,
                        "width = " + std::to_string(static_cast<uint32_t>(pending_bitmap->width)) +
                            ", height = " + std::to_string(static_cast<uint32_t>(pending_bitmap->height)));
    Texture_loader_utility::upload(*texture, *pending_bitmap, original_width, original_height);
    delete pending_bitmap;
    // Reset so that neither clear nor the destructor deletes the bitmap a second time.
    pending_bitmap = nullptr;
    restored = 1;
    return 1;
}

}  // namespace zlt::renderer
