/*
 * Keeps a texture's format, sizes and clear colour, and leaves the device work to overrides. The
 * setters only record values, so they must be called before an init that uses them.
 */
#include "renderer/texture_standard.h"

namespace zlt::renderer {

Texture_standard::~Texture_standard() { leave_registry(); }

void Texture_standard::set_width(unsigned value) { width = value; }
unsigned Texture_standard::get_width() { return width; }
void Texture_standard::set_height(unsigned value) { height = value; }
unsigned Texture_standard::get_height() { return height; }
void Texture_standard::set_original_width(unsigned value) { original_width = value; }
unsigned Texture_standard::get_original_width() { return original_width; }
void Texture_standard::set_original_height(unsigned value) { original_height = value; }
unsigned Texture_standard::get_original_height() { return original_height; }
void Texture_standard::set_clear_color(const graphics::Color<unsigned char>& color) { clear_color = color; }
const graphics::Color<unsigned char>& Texture_standard::get_clear_color() { return clear_color; }
// No storage is made here, hence 0 and not the 1 that reports success.
int Texture_standard::init() { return 0; }
// Ignores the bitmap; an override does the upload.
int Texture_standard::load_from_bitmap(graphics::Bitmap&, int) { return 0; }

}  // namespace zlt::renderer
