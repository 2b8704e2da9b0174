/*
 * Applies one queued change to the speak window and tells the queue, through run's result, whether
 * the command is over. The first call makes the change and raises started; later calls only poll.
 * An image change is over in that same call, while a text is over once the window reports that it
 * no longer shows, which depends on the window's sync having run in between.
 */
#include "game_basic/speak/game_basic_command_speak.h"

#include <boost/shared_ptr.hpp>

#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/speak/game_basic_object_speak_window.h"
#include "renderer/texture_pool.h"

namespace zlt::game_basic {

namespace {

// A box sprite of `window` shows `name` from the pool on `rect`, fully
// transparent when the pool has no such texture.
void set_image(Game_basic_root_scene* root, const world::World_scene::Reference& object, const std::string& name,
               const graphics::Rect<float>& rect, const graphics::Rect<float>& texture_rect) {
    if (!object.is_available() || !object->value.sprite_reference.is_available()) return;
    renderer::Texture_pool* pool = root->get_texture_pool();
    boost::shared_ptr<renderer::Texture_base> texture = pool != nullptr ? pool->get_texture(name) : nullptr;
    renderer::Sprite& sprite = *object->value.sprite_reference;
    sprite.texture = texture;
    const graphics::Color<unsigned char> color =
        texture ? graphics::Color<unsigned char>(255, 255, 255, 255) : graphics::Color<unsigned char>(0, 0, 0, 0);
    sprite.generate_rect_vertices_texcood(texture_rect, rect, color);
}

}  // namespace

bool Game_basic_command_speak::run() {
    Game_basic_root_scene* root = root_scene;
    if (root == nullptr) return true;
    Game_basic_object_speak_window* window = root->get_default_object<Game_basic_object_speak_window>();
    if (started == 0) {
        switch (mode) {
            case Mode::window_image:
                set_image(root, window->drawn_window, window_image_name,
                          graphics::Rect<float>(0.0f, 0.0f, window->window_width, window->window_height),
                          graphics::Rect<float>(0.0f, 0.0f, 1.0f, 1.0f));
                break;
            case Mode::gui_image: {
                // Null when the drawn window is missing or has another behaviour; the icon is then
                // left alone and the command still finishes.
                gui::GUI_behavior_message_window* behavior =
                    Game_basic_object_speak_window::get_window_behavior(window->drawn_window);
                // The icon's box is 16 by 16 units and takes half of the texture on each axis, a
                // quarter of its area.
                if (behavior != nullptr)
                    set_image(root, behavior->icon, gui_image_name, graphics::Rect<float>(0.0f, 0.0f, 16.0f, 16.0f),
                              graphics::Rect<float>(0.0f, 0.0f, 0.5f, 0.5f));
                break;
            }
            case Mode::text:
                // The touch copy is the script thread's: it is shown at the next sync.
                window->request_show(text);
                break;
            default:
                break;
        }
        // Raised for unknown modes as well. Without it each later call would request the text
        // again, and a window the player had closed would reopen.
        started = 1;
    }
    // A text command normally returns false from its first call, because the request just made
    // counts as showing. If there is no touch window, is_showing is false and the command ends at
    // once.
    const bool finished = mode != Mode::text || !window->is_showing();
    if (finished) done.store(1);
    return finished;
}

}  // namespace zlt::game_basic
