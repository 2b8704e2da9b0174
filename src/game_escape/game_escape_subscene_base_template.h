#pragma once
#include "game_basic/game_basic_subscene_base_template.h"

namespace zlt::game_escape {

// The base of the player's sub-scenes: the runtime's sub-scene, nothing added.
template <class Scene>
class Game_escape_subscene_base_template : public game_basic::Game_basic_subscene_base {
public:
    // The player's root scene that installed this sub-scene; null before.
    Scene* get_escape_root_scene() const { return static_cast<Scene*>(owner_scene); }
};

}  // namespace zlt::game_escape
