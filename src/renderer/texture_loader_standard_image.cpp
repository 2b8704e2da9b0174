/*
 * Turns an image file, local or packaged, into a bitmap laid out for a texture and uploads it in a
 * separate step. restore_data opens the source and decodes it without holding `lock`, then takes
 * the lock to charge the padded pixels and swap the result into pending_bitmap. restore_device
 * consumes that bitmap, so an upload has to be preceded by a restore_data that succeeded. Failures
 * after the first open go through report_undecodable, which drops a reason it has just logged.
 */
#include "renderer/texture_loader_standard_image.h"

#include <mutex>

#include "graphics/bitmap_loader_jpg.h"
#include "graphics/bitmap_loader_png.h"
#include "graphics/bitmap_loader_tga.h"
#include "graphics/image_file.h"
#include "renderer/renderer_base.h"
#include "renderer/texture_loader_utility.h"
#include "renderer/texture_standard.h"
#include "system/local_file.h"
#include "system/logger.h"
#include "system/resource_reader.h"

namespace zlt::renderer {

namespace {

using Image_type = graphics::Image_file::Type;

// Picks the loader from the first four bytes, whatever the file is called. `reopen` and `context`
// let one body serve both reader types, and a failure leaves its text in `reason` for restore_data
// to log.
template <class Reader>
int decode(Reader& reader, graphics::Bitmap& bitmap, const graphics::Bitmap_size_limit& limit,
           bool (*reopen)(void*, Reader&), void* context, std::string& reason) {
    const char* const foreign = "not a PNG, JPEG or TGA image";
    unsigned char head[4] = {};
    reader.stream->read(reinterpret_cast<char*>(head), 4);
    // A file of fewer than four bytes stops here, so type_of is given only bytes that were really
    // read.
    if (reader.stream->gcount() != 4) return graphics::Bitmap::failed(&reason, foreign);
    // Decoding starts at byte 0 again, on a fresh stream.
    if (!reopen(context, reader)) return graphics::Bitmap::failed(&reason, "the file cannot be opened again");
    switch (graphics::Image_file::type_of(head, sizeof head)) {
        case Image_type::png: return graphics::Bitmap_loader_png::load(reader, bitmap, limit, &reason);
        case Image_type::jpg: return graphics::Bitmap_loader_jpg::load(reader, bitmap, limit, &reason);
        case Image_type::tga: return graphics::Bitmap_loader_tga::load_stream(*reader.stream, bitmap, limit, &reason);
        default: return graphics::Bitmap::failed(&reason, foreign);
    }
}

// Borrowed pointers, valid while the restore_data call that filled them runs. `resources` is null
// for a local file, and for a resource when there is no renderer.
struct Open_context {
    const std::string* name;
    const system::Resource_reader* resources;
};

// Serves both for the first open in restore_data and for the second one inside decode.
bool reopen_local(void* context, system::Local_file::Reader& reader) {
    system::Local_file file;
    return file.get_reader_stream(*static_cast<Open_context*>(context)->name, reader) && reader.stream != nullptr;
}

bool reopen_resource(void* context, system::Resource_reader::Reader& reader) {
    const Open_context* c = static_cast<Open_context*>(context);
    return c->resources != nullptr && c->resources->get_reader_stream(*c->name, reader) && reader.stream != nullptr;
}

// One Error line naming the file and why, unless `reported` holds that
// reason already: a texture is restored again at every resize. Returns 0.
int report_undecodable(const std::string& file_name, const std::string& reason, std::string& reported) {
    // Only the latest reason is remembered, so failures A, A, B, A give three lines. The caller
    // holds the loader's lock, which keeps `reported` consistent.
    if (reported == reason) return 0;
    reported = reason;
    system::Logger::log(system::Log_type::Error,
                        "image cannot be decoded. file_name = " + file_name + ", reason = " + reason);
    return 0;
}

}  // namespace

Texture_loader_standard_image::Texture_loader_standard_image() {}

Texture_loader_standard_image::~Texture_loader_standard_image() { Texture_loader_standard_image::clear(); }

void Texture_loader_standard_image::hold(system::Memory_charge entry) {
    std::lock_guard<system::Mutex> hold(lock);
    // The budget has to be read before `entry` is moved from on the next line.
    pixel_charge = system::Memory_charge(entry.get_budget());
    entry_charge = std::move(entry);
}

int Texture_loader_standard_image::clear() {
    std::lock_guard<system::Mutex> hold(lock);
    delete pending_bitmap;
    pending_bitmap = nullptr;
    // The lock is still held here, so no upload from restore_device can overlap with the texture
    // being cleared.
    if (texture != nullptr) texture->clear();
    return 1;
}

int Texture_loader_standard_image::restore_data() {
    graphics::Bitmap picture;
    int decoded = 0;
    std::string reason;
    Renderer_base* renderer = texture != nullptr ? texture->get_renderer() : nullptr;
    // Without a renderer the device side is passed as 0. The limit goes into the decoder, so a
    // picture is bounded there and not only after it has been read.
    const graphics::Bitmap_size_limit limit =
        graphics::Bitmap_size_limit::for_device(renderer != nullptr ? renderer->get_texture_side() : 0, image_pixels);
    if (source == Source_type::local_file) {
        Open_context context = {&file_name, nullptr};
        system::Local_file::Reader reader;
        // A source that cannot be opened returns 0 with no log line, and leaves the pending
        // bitmap, the sizes and `reported` as they were.
        if (!reopen_local(&context, reader)) return 0;
        decoded = decode(reader, picture, limit, &reopen_local, &context, reason);
    } else {
        const system::Resource_reader* resources =
            renderer != nullptr ? &renderer->get_renderer_resources().resource_reader : nullptr;
        Open_context context = {&file_name, resources};
        system::Resource_reader::Reader reader;
        if (!reopen_resource(&context, reader)) return 0;
        decoded = decode(reader, picture, limit, &reopen_resource, &context, reason);
    }
    graphics::Bitmap* padded = decoded != 0 ? Texture_loader_utility::new_padded(picture) : nullptr;
    if (decoded != 0 && padded == nullptr) reason = "too large for a texture";
    // Taken only after decoding and padding, so restore_device and has_pending_bitmap do not wait
    // for a slow decode.
    std::lock_guard<system::Mutex> hold(lock);
    // The texture keeps the padded pixels on the device; the decoding's own
    // buffers are gone when this returns.
    if (padded != nullptr &&
        !pixel_charge.set(static_cast<uint64_t>(padded->width) * static_cast<uint64_t>(padded->height) * 4)) {
        // The padded size is what counts: a 300 x 200 picture is stored as 512 x 256 and asks for
        // 524288 bytes. A refused bitmap is dropped before it can become pending.
        delete padded;
        padded = nullptr;
        reason = "it " + pixel_charge.get_budget()->passed_text();
        over_budget.store(true);
    }
    if (padded == nullptr) return report_undecodable(file_name, reason, reported);
    over_budget.store(false);
    reported.clear();
    // The size before padding, stored under the same lock as the bitmap so that restore_device
    // reads a matching pair.
    original_width = picture.width;
    original_height = picture.height;
    // An earlier image that was never uploaded is replaced here; the failing paths above leave it
    // pending.
    delete pending_bitmap;
    pending_bitmap = padded;
    return 1;
}

int Texture_loader_standard_image::restore_device() {
    std::lock_guard<system::Mutex> hold(lock);
    if (pending_bitmap == nullptr || texture == nullptr) return 0;
    system::Logger::log(system::Log_type::Debug,
                        "restore_device() width = " + std::to_string(static_cast<uint32_t>(pending_bitmap->width)) +
                            ", height = " + std::to_string(static_cast<uint32_t>(pending_bitmap->height)) +
                            ", file_name = " + file_name);
    Texture_loader_utility::upload(*texture, *pending_bitmap, original_width, original_height);
    // The upload is done, so the copy in memory can go. A second call returns 0 until restore_data
    // has supplied another bitmap.
    delete pending_bitmap;
    pending_bitmap = nullptr;
    restored = 1;
    return 1;
}

bool Texture_loader_standard_image::has_pending_bitmap() {
    std::lock_guard<system::Mutex> hold(lock);
    return pending_bitmap != nullptr;
}

}  // namespace zlt::renderer
