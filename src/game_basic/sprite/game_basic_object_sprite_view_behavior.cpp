#include "game_basic/sprite/game_basic_object_sprite_view_behavior.h"

#include <algorithm>
#include <limits>

#include <boost/shared_ptr.hpp>

#include "game_basic/scene/game_basic_root_scene.h"
#include "renderer/open_gl_es_2_0/texture/texture_loader_standard_font_device.h"
#include "renderer/renderer_base.h"
#include "renderer/sprite/sprite.h"
#include "renderer/texture_standard.h"
#include "world/world_scene.h"

namespace zlt::game_basic {

namespace {

int truncate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483520.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The loader's sizes are unsigned; a negative script value means none.
uint32_t unsigned_of(int32_t v) { return static_cast<uint32_t>(std::max<int32_t>(v, 0)); }

}  // namespace

renderer::Texture_loader_standard_font_device* Game_basic_object_sprite_view_behavior::get_loader() {
    if (owner == nullptr || !owner->sprite_reference.is_available()) return nullptr;
    const boost::shared_ptr<renderer::Texture_base>& texture = owner->sprite_reference->texture;
    if (!texture) return nullptr;
    return dynamic_cast<renderer::Texture_loader_standard_font_device*>(texture->get_loader());
}

void Game_basic_object_sprite_view_behavior::on_step() {
    if (changed == 0) return;
    changed = 0;

    if (text_texture_dirty != 0) {
        text_texture_dirty = 0;
        renderer::Renderer_base* renderer = root != nullptr ? root->get_renderer() : nullptr;
        if (text_texture != 0 && renderer != nullptr && owner != nullptr && owner->sprite_reference.is_available()) {
            renderer::Texture_standard* made = renderer->get_texture_standard();
            if (made != nullptr) {
                boost::shared_ptr<renderer::Texture_base> texture(made);
                auto* loader = new renderer::Texture_loader_standard_font_device(root->get_main_window());
                loader->point_size = 16;
                loader->kerning = 0;
                loader->interline_spacing = 0;
                loader->color = graphics::Color<unsigned char>(255, 255, 255, 255);
                loader->text.clear();
                loader->area = graphics::Rect<int>(0, 0, 64, 64);
                texture->set_loader(loader);
                renderer::Sprite& sprite = *owner->sprite_reference;
                sprite.texture = texture;
                loader->area = graphics::Rect<int>(truncate(texture_rect.x), truncate(texture_rect.y),
                                                   truncate(texture_rect.width), truncate(texture_rect.height));
                if (loader->texture != nullptr) {
                    loader->restore_data();
                    loader->restore_device();
                }
                sprite.generate_rect_vertices(texture_rect, destination_rect,
                                              graphics::Color<unsigned char>(255, 255, 255, 255));
            }
        }
    }

    renderer::Texture_loader_standard_font_device* loader = text_texture != 0 ? get_loader() : nullptr;
    bool redraw = false;
    if (text_dirty != 0) {
        text_dirty = 0;
        if (loader != nullptr) {
            loader->text = text;
            redraw = true;
        }
    }
    if (font_point_size_dirty != 0) {
        font_point_size_dirty = 0;
        if (loader != nullptr) {
            loader->point_size = unsigned_of(font_point_size);
            redraw = true;
        }
    }
    if (font_kerning_dirty != 0) {
        font_kerning_dirty = 0;
        if (loader != nullptr) {
            loader->kerning = unsigned_of(font_kerning);
            redraw = true;
        }
    }
    if (font_interline_spacing_dirty != 0) {
        font_interline_spacing_dirty = 0;
        if (loader != nullptr) {
            loader->interline_spacing = unsigned_of(font_interline_spacing);
            redraw = true;
        }
    }
    if (redraw && loader != nullptr) loader->redraw();
}

}  // namespace zlt::game_basic
