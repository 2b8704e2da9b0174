#pragma once
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_type.h"

namespace zlt::game_basic {

class Game_basic_mruby_sprite_command_list;

// One running command, advanced once per script frame by the sprite's
// behaviour until `run` returns false. Reaches the sprite record through the
// list that made it.
class Game_basic_mruby_sprite_command_step_base {
public:
    explicit Game_basic_mruby_sprite_command_step_base(Game_basic_mruby_sprite_command_list* list = nullptr)
        : list(list) {}
    virtual ~Game_basic_mruby_sprite_command_step_base();

    virtual Game_basic_mruby_sprite_command_step_type::Enum get_type() const;
    // True while the step goes on.
    virtual bool run();

    Game_basic_mruby_sprite_command_list* list = nullptr;
};

}  // namespace zlt::game_basic
