#pragma once
#include <cstdint>
#include <string>

#include "game/game_subscene_base_template.h"

namespace zlt::game_basic {

// The sub-scene as the game runtime's root scene drives it: the scene base's
// operations, still no-ops, plus the loading protocol. A sub-scene that
// implements none of it never reports loading.
template <class Scene>
class Game_basic_subscene_base_template : public game::Game_subscene_base {
public:
    // When a loading phase ends (worker idle, is_loading false).
    virtual void init_end() {}
    virtual void end_loading() {}
    virtual bool is_loading() { return false; }
    // Read by the script loader while it waits for a requested load.
    virtual bool is_project_loading() { return false; }
    // Any thread: why the project of that name could not load; "" when it
    // loaded or is unknown. The script loader reports it for a library.
    virtual std::string get_project_failure(const std::string& name) {
        (void)name;
        return std::string();
    }
    virtual void start_project_loading() {}
    // Whether the description of the service's project `id` is in the local
    // cache (so local mode can play it). Any thread.
    virtual bool is_project_cached(int32_t id) {
        (void)id;
        return false;
    }
    // name may be empty (then "project_" + id); by_id: 1 for a project named
    // by its number; main: 1 for the project that runs, 0 for a library.
    virtual bool add_project(const std::string& name, int32_t id, int32_t by_id, int32_t main) {
        (void)name;
        (void)id;
        (void)by_id;
        (void)main;
        return true;
    }

    // The root scene that installed this sub-scene; null before. Needs the
    // root scene's definition where it is called.
    Scene* get_root_scene() const { return static_cast<Scene*>(owner_scene); }
};

class Game_basic_root_scene;
using Game_basic_subscene_base = Game_basic_subscene_base_template<Game_basic_root_scene>;

}  // namespace zlt::game_basic
