#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "renderer/texture_base.h"

namespace zlt::renderer {

// A texture of `format` with storage of width by height texels, of which
// the original width by height hold content, in the corner at texel (0, 0).
class Texture_standard : public Texture_base {
public:
    using Texture_base::Texture_base;
    ~Texture_standard() override;

    void set_width(unsigned width) override;
    unsigned get_width() override;
    void set_height(unsigned height) override;
    unsigned get_height() override;
    void set_original_width(unsigned width) override;
    unsigned get_original_width() override;
    void set_original_height(unsigned height) override;
    unsigned get_original_height() override;

    virtual void set_clear_color(const graphics::Color<unsigned char>& color);
    virtual const graphics::Color<unsigned char>& get_clear_color();
    // Makes the storage; 1 when it was made.
    virtual int init();
    // Uploads `bitmap` at column 0, texel row y.
    virtual int load_from_bitmap(graphics::Bitmap& bitmap, int y);

    void set_format(int32_t value) { format = value; }
    int32_t get_format() const { return format; }

protected:
    int32_t format = 0;  // 1: 8-bit red, green, blue, alpha
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t original_width = 0;
    uint32_t original_height = 0;
    graphics::Color<unsigned char> clear_color;
};

}  // namespace zlt::renderer
