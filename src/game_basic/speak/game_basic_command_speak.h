#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "game_basic/game_basic_command_base_template.h"

namespace zlt::game_basic {

// A change of the speak window, run from the root scene's command queue on
// the main thread. Mode 0 shows `text` and stays at the head of the queue
// until the player has closed the window; mode 1 sets the window image and
// mode 2 the icon image (the "gui_item" image), by texture-pool name.
class Game_basic_command_speak : public Game_basic_command_base {
public:
    struct Mode {
        enum Enum { text = 0, window_image = 1, gui_image = 2 };
    };

    bool run() override;

    int32_t started = 0;
    std::string window_image_name;
    std::string gui_image_name;
    std::string text;
    int32_t mode = Mode::text;
    // Raised on the main thread once run has reported done; the script that
    // queued the command waits for it.
    std::atomic<int32_t> done{0};
};

}  // namespace zlt::game_basic
