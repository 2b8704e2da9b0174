#pragma once
#include <cstdint>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "graphics/rect.h"
#include "math/vector2.h"
#include "renderer/texture_loader_base.h"
#include "system/memory_charge.h"

namespace zlt::framework {
class Main_window;
}

namespace zlt::renderer {

// The loader of a text texture: keeps the text and its look, renders it with
// the font device and uploads it, at the top of the area, into a texture of
// power-of-two size. Owners set the fields, then call redraw (text or look
// changed) or restore_data and restore_device (area changed, first showing).
class Texture_loader_standard_font_device : public Texture_loader_base {
public:
    explicit Texture_loader_standard_font_device(framework::Main_window* main_window = nullptr);
    ~Texture_loader_standard_font_device() override;

    // Renders the text into a new pending bitmap; returns 1.
    int restore_data() override;
    // Sizes and initialises the texture and uploads the pending bitmap; 1 when it did.
    int restore_device() override;
    // Deletes the graphics texture; the pending bitmap stays. Returns 1.
    int clear() override;
    // Renders the text again into the existing texture.
    void redraw();

    framework::Main_window* main_window;
    uint32_t point_size = 0;
    uint32_t kerning = 0;
    uint32_t interline_spacing = 0;
    graphics::Color<unsigned char> color;
    std::string text;
    graphics::Rect<int> area;
    graphics::Bitmap* pending_bitmap = nullptr;
    // Area width / texture width, area height / texture height.
    math::Vector2 texture_coordinate_scale;
    // What the texture's pixels hold of a game's memory budget, for as long
    // as the loader lives.
    system::Memory_charge charge;

    // The bytes of the power-of-two texture an area takes.
    static uint64_t texture_bytes(const graphics::Rect<int>& area);

private:
    void render(graphics::Bitmap& bitmap);
    int get_area_width() const;
    int get_area_height() const;
};

}  // namespace zlt::renderer
