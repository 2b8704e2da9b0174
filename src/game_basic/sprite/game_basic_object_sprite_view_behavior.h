#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/rect.h"
#include "system/memory_budget.h"
#include "world/world_object_behavior_base.h"

namespace zlt::renderer {
class Texture_loader_standard_font_device;
}

namespace zlt::game_basic {

class Game_basic_root_scene;

// The behaviour of a script sprite's object in the drawn world: turns the
// text fields that the sprite pool's sync hands it into a rendered text
// texture. Each text value has a flag the sync raises; `changed` says some
// is up.
// Main thread.
class Game_basic_object_sprite_view_behavior : public world::World_object_behavior_base {
public:
    void on_step() override;

    Game_basic_root_scene* root = nullptr;
    // The game's, which a text texture's pixels are charged to.
    std::shared_ptr<system::Memory_budget> budget;
    graphics::Rect<float> texture_rect{0.0f, 0.0f, 32.0f, 32.0f};
    graphics::Rect<float> destination_rect{0.0f, 0.0f, 32.0f, 32.0f};
    int32_t text_texture = 0;
    int32_t text_texture_dirty = 1;
    std::string text;
    int32_t text_dirty = 1;
    int32_t font_point_size = 20;
    int32_t font_point_size_dirty = 1;
    int32_t font_kerning = 0;
    int32_t font_kerning_dirty = 1;
    int32_t font_interline_spacing = 2;
    int32_t font_interline_spacing_dirty = 1;
    int32_t changed = 1;

private:
    // The loader of the drawn sprite's text texture, or null.
    renderer::Texture_loader_standard_font_device* get_loader();
};

}  // namespace zlt::game_basic
