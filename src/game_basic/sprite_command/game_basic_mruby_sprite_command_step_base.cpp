/*
 * Gives a step its defaults: type none, and a run that reports going on, so a step that is to end
 * must override run.
 */
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_base.h"

namespace zlt::game_basic {

Game_basic_mruby_sprite_command_step_base::~Game_basic_mruby_sprite_command_step_base() = default;

Game_basic_mruby_sprite_command_step_type::Enum Game_basic_mruby_sprite_command_step_base::get_type() const {
    return Game_basic_mruby_sprite_command_step_type::none;
}

bool Game_basic_mruby_sprite_command_step_base::run() { return true; }

}  // namespace zlt::game_basic
