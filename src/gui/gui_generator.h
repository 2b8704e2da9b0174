#pragma once

namespace zlt::framework {
class Main_window;
}

namespace zlt::world {
class World_scene;
class World_object_generator;
}  // namespace zlt::world

namespace zlt::gui {

// What widgets need to be built in one world. Owns nothing.
class GUI_generator {
public:
    virtual ~GUI_generator();

    world::World_scene* scene = nullptr;
    world::World_object_generator* generator = nullptr;
    framework::Main_window* window = nullptr;
};

}  // namespace zlt::gui
