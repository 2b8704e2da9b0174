#pragma once

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_scene;

// Sprite placement, appearance, hierarchy, vertex, data and command methods
// of ZoltaCommonSprite, and those that find a sprite by name (on
// ZoltaCommonScene and Object). Each finds its sprite through its id in the
// sprite pool and only while the record's behaviour holds that very object.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_sprite {
public:
    virtual ~Game_basic_mruby_common_sprite() = default;
    bool init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene);

    Game_basic_object_mruby* host = nullptr;
};

}  // namespace zlt::game_basic
