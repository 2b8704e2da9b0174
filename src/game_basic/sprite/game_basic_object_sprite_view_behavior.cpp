/*
 * Turns a script sprite's text settings into pixels on the sprite drawn in the world. A step first
 * builds a new text texture if one was asked for, then hands the pending text and font values to
 * that texture's loader and redraws it once. The order matters: the loader is looked up after the
 * texture is replaced, so a fresh texture gets its values in the same step. The writer of the
 * fields and this code share the dirty flags, which are lowered here as they are handled.
 */
#include "game_basic/sprite/game_basic_object_sprite_view_behavior.h"

#include <algorithm>

#include <boost/shared_ptr.hpp>

#include "game_basic/scene/game_basic_root_scene.h"
#include "math/float_utility.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/renderer_base.h"
#include "renderer/sprite/sprite.h"
#include "renderer/texture_standard.h"
#include "system/logger.h"
#include "system/memory_charge.h"
#include "world/world_scene.h"

namespace zlt::game_basic {

namespace {

// The loader's sizes are unsigned; a negative script value means none.
uint32_t unsigned_of(int32_t v) { return static_cast<uint32_t>(std::max<int32_t>(v, 0)); }

}  // namespace

// Looked up anew on each call, since the sprite's texture can be replaced. The cast gives null
// when the texture has another kind of loader, so text values do not reach such a texture.
renderer::Texture_loader_standard_font_device* Game_basic_object_sprite_view_behavior::get_loader() {
    if (owner == nullptr || !owner->sprite_reference.is_available()) return nullptr;
    const boost::shared_ptr<renderer::Texture_base>& texture = owner->sprite_reference->texture;
    if (!texture) return nullptr;
    return dynamic_cast<renderer::Texture_loader_standard_font_device*>(texture->get_loader());
}

void Game_basic_object_sprite_view_behavior::on_step() {
    // Raising a single dirty flag is not enough: it stays unhandled until changed is raised too.
    if (changed == 0) return;
    changed = 0;

    if (text_texture_dirty != 0) {
        text_texture_dirty = 0;
        renderer::Renderer_base* renderer = root != nullptr ? root->get_renderer() : nullptr;
        using math::Float_utility;
        const graphics::Rect<int> area(Float_utility::truncate(texture_rect.x), Float_utility::truncate(texture_rect.y),
                                       Float_utility::truncate(texture_rect.width),
                                       Float_utility::truncate(texture_rect.height));
        system::Memory_charge charge;
        // With text_texture at 0 the budget is not touched. Otherwise the bytes are charged before
        // the texture is made, so a refused area creates nothing.
        if (text_texture != 0 && !charge.take(budget, renderer::Texture_loader_standard_font_device::texture_bytes(area))) {
            system::Logger::log(system::Log_type::Error,
                                "sprite text: a text area of " + std::to_string(area.width) + " x " +
                                    std::to_string(area.height) + " " + budget->passed_text() +
                                    "; the sprite shows no text.");
        } else if (text_texture != 0 && renderer != nullptr && owner != nullptr &&
                   owner->sprite_reference.is_available()) {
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
                // The loader takes over the charge, which would otherwise end with this block
                // while the texture lives on.
                loader->charge.swap(charge);
                texture->set_loader(loader);
                renderer::Sprite& sprite = *owner->sprite_reference;
                sprite.texture = texture;
                // The real area replaces the 64 x 64 one before the restore calls below run.
                loader->area = area;
                if (loader->texture != nullptr) {
                    loader->restore_data();
                    loader->restore_device();
                }
                sprite.generate_rect_vertices(texture_rect, destination_rect,
                                              graphics::Color<unsigned char>(255, 255, 255, 255));
            }
        }
    }

    using Loader = renderer::Texture_loader_standard_font_device;
    Loader* loader = text_texture != 0 ? get_loader() : nullptr;
    bool redraw = false;
    // Lowers one flag and applies its value. Several values changed in the same step thus share
    // the single redraw at the end.
    auto take = [&](int32_t& flag, auto set) {
        if (flag == 0) return;
        flag = 0;
        if (loader == nullptr) return;
        set(*loader);
        redraw = true;
    };
    take(text_dirty, [this](Loader& l) { l.text = text; });
    take(font_point_size_dirty, [this](Loader& l) { l.point_size = unsigned_of(font_point_size); });
    take(font_kerning_dirty, [this](Loader& l) { l.kerning = unsigned_of(font_kerning); });
    take(font_interline_spacing_dirty,
         [this](Loader& l) { l.interline_spacing = unsigned_of(font_interline_spacing); });
    if (redraw && loader != nullptr) loader->redraw();
}

}  // namespace zlt::game_basic
