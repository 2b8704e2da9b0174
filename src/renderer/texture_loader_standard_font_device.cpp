#include "renderer/texture_loader_standard_font_device.h"

#include <algorithm>

#include "font/font_device.h"
#include "renderer/texture_standard.h"

namespace zlt::renderer {

namespace {

unsigned power_of_two(int size) {
    unsigned n = 1;
    while (n < static_cast<unsigned>(size)) n <<= 1;
    return n;
}

int side_of(int size) { return std::clamp(size, 0, font::Font_device::max_side); }

}  // namespace

Texture_loader_standard_font_device::Texture_loader_standard_font_device(framework::Main_window* main_window)
    : main_window(main_window) {}

// The texture deletes its own graphics name when it goes, and a loader that
// replaces this one initialises the texture anew; calling into the texture
// from here could reach one that is half destroyed.
Texture_loader_standard_font_device::~Texture_loader_standard_font_device() { delete pending_bitmap; }

// The font device draws at most this much of the area; the texture is sized the same.
int Texture_loader_standard_font_device::get_area_width() const { return side_of(area.width); }

int Texture_loader_standard_font_device::get_area_height() const { return side_of(area.height); }

uint64_t Texture_loader_standard_font_device::texture_bytes(const graphics::Rect<int>& area) {
    return uint64_t{power_of_two(side_of(area.width))} * power_of_two(side_of(area.height)) * 4;
}

void Texture_loader_standard_font_device::render(graphics::Bitmap& bitmap) {
    font::Font_device device;
    const float spacing = static_cast<float>(interline_spacing);
    const float extra = static_cast<float>(kerning);
    device.draw_to_bmp(main_window, graphics::Rect<int>(0, 0, area.width, area.height), text,
                       static_cast<float>(point_size), color, bitmap, spacing, extra);
}

int Texture_loader_standard_font_device::restore_data() {
    delete pending_bitmap;
    pending_bitmap = new graphics::Bitmap;
    render(*pending_bitmap);
    return 1;
}

int Texture_loader_standard_font_device::restore_device() {
    if (pending_bitmap == nullptr || texture == nullptr) return 0;
    const int w = get_area_width(), h = get_area_height();
    const unsigned pw = power_of_two(w), ph = power_of_two(h);
    texture->set_format(1);
    texture->set_width(pw);
    texture->set_height(ph);
    texture->set_clear_color(graphics::Color<unsigned char>(255, 255, 255, 0));
    texture->init();
    texture->load_from_bitmap(*pending_bitmap, h - pending_bitmap->height);
    texture_coordinate_scale.x = static_cast<float>(w) / static_cast<float>(pw);
    texture_coordinate_scale.y = static_cast<float>(h) / static_cast<float>(ph);
    delete pending_bitmap;
    pending_bitmap = nullptr;
    restored = 1;
    return 1;
}

int Texture_loader_standard_font_device::clear() {
    if (texture != nullptr) texture->clear();
    return 1;
}

void Texture_loader_standard_font_device::redraw() {
    graphics::Bitmap bitmap;
    render(bitmap);
    if (texture != nullptr) texture->load_from_bitmap(bitmap, get_area_height() - bitmap.height);
}

}  // namespace zlt::renderer
