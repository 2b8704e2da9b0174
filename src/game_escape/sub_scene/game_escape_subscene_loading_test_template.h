#pragma once
#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

#include "game_escape/game_escape_subscene_base_template.h"
#include "gui/gui_behavior_button.h"
#include "world/world_scene.h"

namespace zlt::game_escape {

class Game_escape_root_scene;

// The built-in test stage, sub-scene "loading_test": the loading machinery
// without a project. It reads "escape_game_test/stage_data_json.txt" from the
// packaged resources, runs the basic script library and the stage's
// "ruby_code", loads the stage's TGA images as textures named by their ids
// (id 1 is the background), gives the speak window its images and shows the
// background with the items on it. A tap on an item says "<name>を手に入れた。"
// in the speak window and removes the item.
//
// The items are buttons of the drawn world, which the root scene feeds no
// touches; whoever hands that world a touch reaches them. Main thread.
template <class Scene>
class Game_escape_subscene_loading_test_template : public Game_escape_subscene_base_template<Scene> {
public:
    static constexpr const char* stage_path = "escape_game_test/stage_data_json.txt";

    // Queues the stage's message and the item's removal on its first touch down.
    class Behavior_tap_object : public gui::GUI_behavior_button {
    public:
        Behavior_tap_object(Scene* root_scene, const std::string& message) : root_scene(root_scene), message(message) {}
        void on_touch_down(framework::Event_touch& touch) override;
        void on_touch_move(framework::Event_touch& touch) override;
        void on_touch_up(framework::Event_touch& touch) override;

        Scene* root_scene;
        std::string message;
    };

    Game_escape_subscene_loading_test_template();
    ~Game_escape_subscene_loading_test_template() override;

    // Queues the reads of the stage and of the basic script library.
    void init() override;
    // 0: stage read, codes registered, textures queued; 1: the stage built
    // and its code run; 2: later loading phases change nothing.
    void init_end() override;

    world::World_scene::Reference background_object;
    std::map<uint32_t, world::World_scene::Reference> items;
    int32_t loading_state = 0;
    Json::Value stage_data_json;

private:
    Scene* root() const { return this->get_escape_root_scene(); }
    void read_stage();
    void add_images();
    void build_background(float width, float height);
    void build_item(const Json::Value& item, float width, float height);
};

using Game_escape_subscene_loading_test = Game_escape_subscene_loading_test_template<Game_escape_root_scene>;

}  // namespace zlt::game_escape
