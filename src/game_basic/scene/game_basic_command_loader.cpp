/*
 * Hands loading to the sub-scene first, then to the root scene, and reports itself done in every
 * case.
 */
#include "game_basic/scene/game_basic_command_loader.h"

#include "game_basic/scene/game_basic_root_scene.h"

namespace zlt::game_basic {

bool Game_basic_command_loader::run() {
    if (root_scene == nullptr) return true;
    if (Game_basic_subscene_base* subscene = root_scene->get_basic_subscene()) subscene->start_project_loading();
    root_scene->restore_only_need();
    return true;
}

}  // namespace zlt::game_basic
