#include "game_basic/mruby_common/game_basic_mruby_common_scene.h"

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"

namespace zlt::game_basic {

Game_basic_mruby_common_scene::Game_basic_mruby_common_scene() : executor(std::make_unique<Executor>()) {}

Game_basic_mruby_common_scene::~Game_basic_mruby_common_scene() = default;

bool Game_basic_mruby_common_scene::init(Game_basic_object_mruby* host) {
    this->host = host;
    if (executor->init(host->get_mrb()) != 1) return false;
    host->command_list_executor = executor.get();
    return true;
}

}  // namespace zlt::game_basic
