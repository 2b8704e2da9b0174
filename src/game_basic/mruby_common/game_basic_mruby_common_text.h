#pragma once

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_scene;

// Text sprites: the text and font attributes of ZoltaCommonSprite and the
// measuring of the text in the sprite's source size, with the system font.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_text {
public:
    virtual ~Game_basic_mruby_common_text() = default;
    bool init(Game_basic_object_mruby* host, Game_basic_mruby_common_scene* scene);

    Game_basic_object_mruby* host = nullptr;
    Game_basic_mruby_common_scene* scene = nullptr;
};

}  // namespace zlt::game_basic
