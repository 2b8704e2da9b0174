#pragma once
#include <memory>

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_sprite_command_list;
template <class List>
class Game_basic_mruby_sprite_command_list_executor_template;

// Scenes: definition, change, loading and on_init blocks. Holds the sprite
// command table the sprite methods build command lists with.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_scene {
public:
    using Executor = Game_basic_mruby_sprite_command_list_executor_template<Game_basic_mruby_sprite_command_list>;

    Game_basic_mruby_common_scene();
    virtual ~Game_basic_mruby_common_scene();
    bool init(Game_basic_object_mruby* host);

    Game_basic_object_mruby* host = nullptr;
    std::unique_ptr<Executor> executor;
};

}  // namespace zlt::game_basic
