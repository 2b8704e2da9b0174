/*
 * Builds a playable stage from one JSON text: a background, items that are destroyed with a
 * message when tapped, and an optional Ruby script. init queues the text reads on the worker, and
 * init_end then works in two calls steered by loading_state. The first call parses the JSON and
 * registers the script and the textures; the second places the sprites, which needs the sizes of
 * the loaded images, and runs the script last. The parsed JSON stays in stage_data_json between
 * the two calls. Entries of the wrong shape are logged and left out, and the rest of the stage
 * still loads.
 */
#include "game_escape/sub_scene/game_escape_subscene_loading_test_template.h"

#include <memory>
#include <mutex>

#include <boost/shared_ptr.hpp>

#include "game_basic/data/game_basic_object_system_info.h"
#include "game_basic/game_basic_json_utility.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_common.h"
#include "game_basic/speak/game_basic_command_speak.h"
#include "game_basic/speak/game_basic_object_speak_window.h"
#include "game_escape/game_escape_root_scene.h"
#include "gui/gui_generator.h"
#include "renderer/renderer_base.h"
#include "renderer/texture_loader_standard_resource_tga.h"
#include "renderer/texture_pool.h"
#include "renderer/texture_standard.h"
#include "system/logger.h"
#include "world/world_object_generator.h"

namespace zlt::game_escape {

using game_basic::Game_basic_object_mruby;
using game_basic::Game_basic_object_mruby_common;
using system::Log_type;
using system::Logger;

namespace {

// The name under which the first init_end call registers the script and the second one runs it;
// both must use the same text.
const char* const code_name = "ruby_code";
const char* const log_prefix = "Game_escape_subscene_loading_test_template ";

void warn(const std::string& text) { Logger::log(Log_type::Warn, log_prefix + text); }

// A member of the stage description, as text for a warning.
std::string quoted(const Json::Value& value) { return game_basic::Game_basic_json_utility::write(value); }

}  // namespace

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::Behavior_tap_object::on_touch_down(
    framework::Event_touch& touch) {
    // Set before the early return, so a touch on an item already taken is consumed as well.
    touch.unhandled = 0;
    // A second touch before the world's destroy pass reaches an item that is already taken.
    if (!object.is_available() || object->value.is_destroyed() || root_scene == nullptr) return;
    auto command = std::make_shared<game_basic::Game_basic_command_speak>();
    command->mode = game_basic::Game_basic_command_speak::Mode::text;
    command->text = message;
    // The message is queued as a command on the root scene, so it does not depend on the item,
    // which is destroyed next.
    root_scene->add_to_command_queue(command);
    object->value.destroy();
}

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::Behavior_tap_object::on_touch_move(
    framework::Event_touch& touch) {
    touch.unhandled = 0;
}

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::Behavior_tap_object::on_touch_up(
    framework::Event_touch& touch) {
    touch.unhandled = 0;
}

template <class Scene>
Game_escape_subscene_loading_test_template<Scene>::Game_escape_subscene_loading_test_template() = default;

template <class Scene>
Game_escape_subscene_loading_test_template<Scene>::~Game_escape_subscene_loading_test_template() = default;

// A text already in the pool is not queued again, so entering the stage with both texts present
// starts no new read.
template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::init() {
    Logger::log(Log_type::Info, "Game_escape_subscene_loading_test_template init");
    system::Resource_reader_text_pool& pool = root()->get_resource_text_reader_pool();
    // The basic library as well: the stage's script frames step its fibers.
    for (const char* name : {stage_path, Game_basic_object_mruby_common::basic_library_path})
        if (pool.by_name.count(name) == 0) root()->get_worker().add_job_to_queue(&*pool.get_item(name));
}

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::init_end() {
    Scene* scene = root();
    if (loading_state == 0) {
        Logger::log(Log_type::Info, "Game_escape_subscene_loading_test_template init_end loading_state == 0");
        // Must come first: every later step of both calls takes its data from stage_data_json.
        read_stage();
        Game_basic_object_mruby* host = scene->template get_default_object<Game_basic_object_mruby>();
        Game_basic_object_mruby_common* common = scene->template get_default_object<Game_basic_object_mruby_common>();
        if (common->get_api_state() == 1) common->run_basic();
        // read_stage leaves either an object or null, the two kinds a string key may be applied
        // to. A missing key yields null, which the type tests here and below treat as absent.
        const Json::Value& code = stage_data_json["ruby_code"];
        if (code.isString())
            host->add_code(code_name, code.asString());
        else
            warn("the stage has no \"ruby_code\" string; no code runs.");
        add_images();
        const Json::Value& info = stage_data_json["system_info"];
        // The presence test keeps a stage without this member from overwriting the existing
        // "images" with null. Other members of "system_info" are not copied.
        if (info.isObject() && info.isMember("images")) {
            auto* system_info = scene->template get_default_object<game_basic::Game_basic_object_system_info>();
            system_info->value["images"] = info["images"];
        }
        // Runs after add_images, so the stage's textures are already in the pool.
        scene->restore_only_need();
        loading_state = 1;
    } else if (loading_state == 1) {
        Logger::log(Log_type::Info, "Game_escape_subscene_loading_test_template init_end loading_state == 1");
        const renderer::Renderer_base::Screen_size size = scene->get_renderer()->get_screen_size();
        const float width = static_cast<float>(size.x);
        const float height = static_cast<float>(size.y);
        build_background(width, height);
        const Json::Value& list = stage_data_json["items"];
        if (list.isArray())
            for (const Json::Value& item : list) build_item(item, width, height);
        else if (!list.isNull())
            warn("\"items\" is not an array: " + quoted(list));
        scene->template get_default_object<game_basic::Game_basic_object_speak_window>();
        // Runs after the items are built, so the script starts with the stage in place. The string
        // test repeats the one made at registration: without it, a name that was never added would
        // be run.
        if (stage_data_json["ruby_code"].isString())
            scene->template get_default_object<Game_basic_object_mruby>()->run_code(code_name);
        // No branch matches 2, so further calls do nothing.
        loading_state = 2;
    }
}

// Leaves stage_data_json as an object, or as null on any failure. A text absent from the pool is
// parsed as an empty string, so it goes through the same path as a broken one.
template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::read_stage() {
    system::Resource_reader_text_pool& pool = root()->get_resource_text_reader_pool();
    auto found = pool.by_name.find(stage_path);
    const std::string text = found != pool.by_name.end() ? found->second->text : std::string();
    std::string error;
    stage_data_json = Json::Value();
    if (!game_basic::Game_basic_json_utility::parse(text, stage_data_json, &error)) {
        stage_data_json = Json::Value();
        warn(std::string(stage_path) + " cannot be read: " + error);
    } else if (!stage_data_json.isObject()) {
        // Valid JSON can still be an array or a number, on which the string keys used later would
        // fail.
        warn(std::string(stage_path) + " is not an object.");
        stage_data_json = Json::Value();
    }
}

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::add_images() {
    const Json::Value& images = stage_data_json["images"];
    if (!images.isArray()) {
        // A stage without "images" is accepted silently; only a value of another type is reported.
        if (!images.isNull()) warn("\"images\" is not an array: " + quoted(images));
        return;
    }
    Scene* scene = root();
    renderer::Texture_pool* pool = scene->get_texture_pool();
    for (const Json::Value& image : images) {
        // The object test must come first, since members cannot be looked up on other kinds. The
        // id becomes the pool key as decimal text: 7 is stored as "7", the form build_item uses
        // for its lookup.
        if (!image.isObject() || !image["id"].isIntegral() || !image["path"].isString()) {
            warn("image skipped: " + quoted(image));
            continue;
        }
        renderer::Texture_standard* made = scene->get_renderer()->get_texture_standard();
        if (made == nullptr) continue;
        // Takes ownership at once, so a texture the pool refuses is released at the end of the
        // iteration.
        boost::shared_ptr<renderer::Texture_base> texture(made);
        auto* loader = new renderer::Texture_loader_standard_resource_tga();
        loader->file_name = image["path"].asString();
        made->set_loader(loader);
        // Of two images with one id the first stays.
        if (!pool->add(std::to_string(image["id"].asLargestInt()), texture))
            warn("image id taken, skipped: " + quoted(image));
    }
}

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::build_background(float width, float height) {
    Scene* scene = root();
    // Image id 1 is reserved for the background. Without it the stage goes on with a warning.
    boost::shared_ptr<renderer::Texture_base> texture = scene->get_texture_pool()->get_texture("1");
    if (!texture || texture->get_original_width() == 0) {
        warn("no background image (id 1).");
        return;
    }
    world::World_scene* world = scene->get_first_world();
    // The rectangle is centred on the origin: a 640 by 480 screen gives a corner at (-320, -240).
    // The transform below is the identity, so these are also the final coordinates.
    background_object = scene->get_first_object_generator()->new_item_box_sprite(
        texture, graphics::Rect<float>(-width / 2.0f, -height / 2.0f, width, height),
        graphics::Color<unsigned char>(255, 255, 255, 255), graphics::Rect<float>(0.0f, 0.0f, 1.0f, 1.0f));
    if (!background_object.is_available()) return;
    geometry::Transform_2d& t = background_object->value.transform_2d_reference->value;
    t.x = 0.0f;
    t.y = 0.0f;
    t.angle = 0.0f;
    t.scale_x = 1.0f;
    t.scale_y = 1.0f;
    if (t.matrix_dirty == 0) t.change();
    // Layer 0 for the background, against layer 1 for the items.
    t.set_layer_order_with_children(0);
    world->default_space->root->add_child(background_object);
}

template <class Scene>
void Game_escape_subscene_loading_test_template<Scene>::build_item(const Json::Value& item, float width,
                                                                  float height) {
    // Ids must be non-negative whole numbers, while x and y may be fractional or negative, which
    // can place an item off the screen.
    if (!item.isObject() || !item["id"].isUInt() || !item["image"].isUInt() || !item["name"].isString() ||
        !item["x"].isNumeric() || !item["y"].isNumeric()) {
        warn("item skipped: " + quoted(item));
        return;
    }
    Scene* scene = root();
    boost::shared_ptr<renderer::Texture_base> texture =
        scene->get_texture_pool()->get_texture(std::to_string(item["image"].asUInt()));
    // An image that never loaded has no size to divide by.
    if (!texture || texture->get_original_width() == 0 || texture->get_original_height() == 0) {
        warn("item without a loaded image, skipped: " + quoted(item));
        return;
    }
    const float tw = static_cast<float>(texture->get_original_width());
    const float th = static_cast<float>(texture->get_original_height());
    // The texel fractions are of the texture as stored (padded to a power of two).
    const float sw = static_cast<float>(texture->get_width());
    const float sh = static_cast<float>(texture->get_height());
    // The message is composed once, here: the name "Key" gives "Keyを手に入れた。".
    auto behavior = boost::shared_ptr<Behavior_tap_object>(
        new Behavior_tap_object(scene, item["name"].asString() + "を手に入れた。"));
    gui::GUI_generator* widgets = scene->get_first_widget_generator();
    // The texture rectangle is inset by half a texel on each side, so filtering does not pick up
    // the padding. An image 48 wide stored in 64 starts at 0.5/64 and spans 47/64, ending at
    // 47.5/64.
    world::World_scene::Reference object = gui::GUI_behavior_button::create(
        widgets->scene, widgets->window, widgets->generator, texture, graphics::Rect<float>(0.0f, 0.0f, tw, th),
        graphics::Color<unsigned char>(255, 255, 255, 255),
        graphics::Rect<float>(0.5f / sw, 0.5f / sh, (tw - 1.0f) / sw, (th - 1.0f) / sh), 0, graphics::Rect<int>(),
        "", graphics::Color<unsigned char>(0, 0, 0, 0), 16, behavior);
    if (!object.is_available()) return;
    // With a repeated id the later item takes over this entry, though both are added under the
    // root.
    items[item["id"].asUInt()] = object;
    geometry::Transform_2d& t = object->value.transform_2d_reference->value;
    // Stage positions count from a screen corner with y reversed, world positions from the centre.
    // On a 640 by 480 screen, (100, 50) becomes (-220, 190).
    t.x = static_cast<float>(item["x"].asDouble()) - width / 2.0f;
    t.y = height - static_cast<float>(item["y"].asDouble()) - height / 2.0f;
    // Items are drawn at four times their image size: 48 texels become 192 units. The button's
    // rectangle starts at (0, 0), so it grows from the position rather than around it.
    t.scale_x = 4.0f;
    t.scale_y = 4.0f;
    if (t.matrix_dirty == 0) t.change();
    t.set_layer_order_with_children(1);
    widgets->scene->default_space->root->add_child(object);
}

// The member definitions live in this source file, so the template must be instantiated here;
// another Scene type would need its own line.
template class Game_escape_subscene_loading_test_template<Game_escape_root_scene>;

}  // namespace zlt::game_escape
