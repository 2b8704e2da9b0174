/*
 * Builds one message window as two copies, one per world, and carries state between them in sync.
 * request_show writes the text to the drawn copy at once but only notes that the window should
 * appear; the next sync turns that note into visibility on the touch copy. A tap hides the touch
 * copy, and the sync after it reads that back into shown and onto the drawn copy. Visibility thus
 * flows from the touch copy to the drawn one, and is_showing answers from the two flags rather
 * than from the sprites.
 */
#include "game_basic/speak/game_basic_object_speak_window.h"

#include <mutex>

#include <boost/shared_ptr.hpp>

#include "game_basic/data/game_basic_object_system_info.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "gui/gui_behavior_label.h"
#include "gui/gui_generator.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "renderer/texture_pool.h"
#include "system/logger.h"
#include "system/logger_utility.h"
#include "world/world_object_generator.h"
#include "world/world_object_utility.h"

namespace zlt::game_basic {

namespace {

const char* const source_path = "game_basic/speak/game_basic_object_speak_window";

using World_object = world::World_scene::World_object;

// The texture that "images"."<key>" of the system info names by number.
// Downloaded JSON: every type is checked, nothing may throw.
boost::shared_ptr<renderer::Texture_base> image_texture(const Json::Value& info, const char* key,
                                                        renderer::Texture_pool* pool) {
    if (pool == nullptr || !info.isObject() || !info.isMember("images")) return {};
    const Json::Value& images = info["images"];
    // The type is tested before the key is looked up, because JsonCpp's member access is meant for
    // objects and fails on values such as strings or numbers.
    if (!images.isObject() || !images.isMember(key)) return {};
    const Json::Value& id = images[key];
    if (!id.isIntegral()) {
        system::Logger::log(system::Log_type::Warn,
                            system::Logger_utility::debug_message(
                                (std::string("speak window image \"") + key + "\" is not an integer. ").c_str(),
                                source_path, __LINE__));
        return {};
    }
    // The number is turned into the pool's name for the texture: with "window" set to 12, the
    // texture named "12" is fetched.
    return pool->get_texture(std::to_string(id.asLargestInt()));
}

// The subtree's sprites and collision bodies show or hide together.
void set_subtree_shown(const world::World_scene::Reference& root, int visible) {
    world::World_object_utility::set_visible_all_children(root, visible);
    // Bodies are switched with the sprites so that a hidden window does not go on catching
    // touches. Any nonzero visible becomes 1 here, while the sprites get the value as it is.
    world::World_object_utility::set_collision_enable_all_children(root, visible != 0 ? 1 : 0);
}

}  // namespace

void Game_basic_object_speak_window::Behavior::on_touch_down(framework::Event_touch& touch) {
    Game_basic_object_speak_window* window = speak_window;
    // Only the touch copy closes the window: the drawn copy lives on the main
    // thread, where the touch copy must not be changed.
    if (window != nullptr && window->touch_window.is_available() && object.id == window->touch_window.id &&
        object.pool == window->touch_window.pool && get_first_sprite_visible(window->touch_window) != 0) {
        // Hides the touch copy only. The drawn copy and shown keep their old values until the next
        // sync, so is_showing on the main thread stays true until then.
        window->set_visible(0);
        // The tap that closes the window ends every touch waiting behind it.
        if (Game_basic_root_scene* root = window->root_scene) {
            std::lock_guard<system::Mutex> hold(root->get_touch_queue_mutex());
            root->get_touch_event_queue().clear();
        }
    }
    touch.unhandled = 0;
}

void Game_basic_object_speak_window::Behavior::on_touch_move(framework::Event_touch& touch) { touch.unhandled = 0; }

void Game_basic_object_speak_window::Behavior::on_touch_up(framework::Event_touch& touch) { touch.unhandled = 0; }

Game_basic_object_speak_window::~Game_basic_object_speak_window() {
    // The reference is unset when init failed early or was not run.
    if (drawn_window.is_available()) drawn_window.release();
}

bool Game_basic_object_speak_window::init() {
    Game_basic_root_scene* root = root_scene;
    gui::GUI_generator* first = root != nullptr ? root->get_first_widget_generator() : nullptr;
    gui::GUI_generator* second = root != nullptr ? root->get_second_widget_generator() : nullptr;
    // Tested before anything is built, so a failed init leaves both window references as they
    // were.
    if (first == nullptr || second == nullptr || first->scene == nullptr || second->scene == nullptr) {
        system::Logger::log(system::Log_type::Error,
                            system::Logger_utility::debug_message("speak window without worlds. ", source_path,
                                                                  __LINE__));
        return false;
    }

    const float w = root->get_virtual_screen_width_float();
    const float h = root->get_virtual_screen_height_float();
    // Coordinates are shifted by half a screen, which puts the origin at its centre. On a 640 by
    // 480 screen x is 64 - 320 = -256, y is 48 - 240 = -192, the width is 512 and the height 144,
    // so the window spans x from -256 to 256.
    window_x = w / 10.0f - w / 2.0f;
    window_y = h / 10.0f - h / 2.0f;
    window_width = w * 8.0f / 10.0f;
    window_height = h * 3.0f / 10.0f;
    text_color = graphics::Color<unsigned char>(255, 255, 255, 255);
    font_size = 32;

    // Both copies share these textures. Either pointer may stay empty, when the system info lacks
    // the entry or it is not an integer.
    boost::shared_ptr<renderer::Texture_base> window_texture, icon_texture;
    {
        Game_basic_object_system_info* info = root->get_default_object<Game_basic_object_system_info>();
        window_texture = image_texture(info->value, "window", root->get_texture_pool());
        icon_texture = image_texture(info->value, "gui_item", root->get_texture_pool());
    }

    const graphics::Color<unsigned char> white(255, 255, 255, 255);
    const graphics::Color<unsigned char> none(0, 0, 0, 0);
    const graphics::Rect<float> box(0.0f, 0.0f, window_width, window_height);
    const graphics::Rect<float> whole(0.0f, 0.0f, 1.0f, 1.0f);
    // The label keeps a margin of 16 units inside the box: a 512 by 144 window gives a label of
    // 480 by 112 at (16, 16). The casts drop any fraction.
    const graphics::Rect<int> label_rect(16, 16, static_cast<int>(window_width - 32.0f),
                                         static_cast<int>(window_height - 32.0f));

    boost::shared_ptr<Behavior> drawn_behavior(new Behavior);
    // Without this link on_touch_down could not reach the window and would swallow the tap without
    // closing anything.
    drawn_behavior->speak_window = this;
    // With no window texture the box is drawn fully transparent instead of as a white rectangle.
    // The text given here stands until request_show replaces it.
    drawn_window = gui::GUI_behavior_message_window::create(first->scene, first->window, first->generator,
                                                            window_texture, box, window_texture ? white : none, whole,
                                                            1, label_rect, "aaaaa", text_color, font_size,
                                                            icon_texture, drawn_behavior);
    if (drawn_window.is_available()) {
        geometry::Transform_2d& t = drawn_window->value.transform_2d_reference->value;
        t.x = window_x;
        t.y = window_y;
        t.angle = 0.0f;
        // The fields above were written directly, so the transform has to be told of the change,
        // unless it is already marked dirty.
        if (t.matrix_dirty == 0) t.change();
        t.set_layer_order_with_children(first->scene->max_layer_order - 2);
        first->scene->default_space->root->add_child(drawn_window);
        set_subtree_shown(drawn_window, 0);
    }

    boost::shared_ptr<Behavior> touch_behavior(new Behavior);
    touch_behavior->speak_window = this;
    // White even without a texture, unlike the drawn copy: the state is read from the sprite's
    // visible flag, not from its colour.
    touch_window = gui::GUI_behavior_message_window::create(second->scene, second->window, second->generator,
                                                            window_texture, box, white, whole, 1, label_rect, "aaaaa",
                                                            text_color, font_size, icon_texture, touch_behavior);
    if (touch_window.is_available()) {
        touch_window->value.transform_2d_reference->value.set_layer_order_with_children(
            second->scene->max_layer_order - 2);
        second->scene->default_space->root->add_child(touch_window);
    }

    // Hidden sprites and cleared flags agree with each other, so is_showing is false until the
    // first request.
    set_visible(0);
    show_requested = 0;
    shown = 0;
    return true;
}

void Game_basic_object_speak_window::step() {}

void Game_basic_object_speak_window::set_visible(int visible) {
    set_subtree_shown(touch_window, visible);
}

void Game_basic_object_speak_window::sync() {
    // The request is handled before the visibility is read. In the other order shown would become
    // 0 while the request was being cleared, and is_showing would report a closed window although
    // it had just opened.
    if (show_requested != 0) {
        set_visible(1);
        show_requested = 0;
    }
    const int visible = get_first_sprite_visible(touch_window);
    shown = visible != 0 ? 1 : 0;
    set_subtree_shown(drawn_window, visible);
}

void Game_basic_object_speak_window::request_show(const std::string& text) {
    if (gui::GUI_behavior_message_window* behavior = get_window_behavior(drawn_window)) {
        if (behavior->label.is_available()) {
            gui::GUI_behavior_label* label =
                dynamic_cast<gui::GUI_behavior_label*>(behavior->label->value.behavior.get());
            // The cast gives null for any other kind of behaviour; the text is then not changed,
            // but the window is still requested below.
            if (label != nullptr && label->loader != nullptr) {
                label->loader->text = text;
                // Set after the text, so that the redraw it asks for finds the new string.
                label->redraw_requested = 1;
            }
        }
    }
    // Without a touch copy there is nothing to tap and close, so no request is left pending.
    if (touch_window.is_available()) show_requested = 1;
}

bool Game_basic_object_speak_window::is_showing() const {
    // show_requested covers the gap between request_show and the next sync, when shown is still 0.
    return touch_window.is_available() && (show_requested != 0 || shown != 0);
}

bool Game_basic_object_speak_window::is_touch_copy_shown() const {
    // Asks the sprite itself, because shown belongs to the main thread and lags behind a tap until
    // the next sync.
    return touch_window.is_available() && get_first_sprite_visible(touch_window) != 0;
}

int Game_basic_object_speak_window::get_first_sprite_visible(const Reference& root) {
    int visible = 0;
    bool found = false;
    World_object::walk(root, [&](World_object& o) {
        // Keeps later visits from overwriting the first sprite's flag. If the root has no sprite
        // and its first child has one with visible 1, the result is 1, whatever the following
        // objects hold.
        if (found) return false;
        if (!o.sprite_reference.is_available()) return true;
        visible = o.sprite_reference->visible;
        found = true;
        return false;
    });
    return visible;
}

gui::GUI_behavior_message_window* Game_basic_object_speak_window::get_window_behavior(const Reference& window) {
    if (!window.is_available()) return nullptr;
    // A window without a behaviour also gives null, since dynamic_cast passes a null pointer
    // through.
    return dynamic_cast<gui::GUI_behavior_message_window*>(window->value.behavior.get());
}

}  // namespace zlt::game_basic
