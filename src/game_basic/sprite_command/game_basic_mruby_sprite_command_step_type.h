#pragma once

namespace zlt::game_basic {

// Key of a sprite's running steps: at most one step of each kind per sprite.
struct Game_basic_mruby_sprite_command_step_type {
    enum Enum {
        none = 0,
        move = 1,
        rotation = 2,
        scale = 3,
        motion_wait = 4,
        animation_cell = 5,
        animation_wait = 6
    };
};

}  // namespace zlt::game_basic
