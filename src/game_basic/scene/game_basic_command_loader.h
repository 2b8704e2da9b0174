#pragma once
#include "game_basic/game_basic_command_base_template.h"

namespace zlt::game_basic {

// Queued by the script loader: starts the loading of the projects a running
// project asked for (the sub-scene's start_project_loading), then builds the
// device objects still missing. Runs once. A sub-scene must be installed.
class Game_basic_command_loader : public Game_basic_command_base {
public:
    bool run() override;
};

}  // namespace zlt::game_basic
