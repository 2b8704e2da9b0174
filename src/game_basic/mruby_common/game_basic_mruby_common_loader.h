#pragma once
#include <string>

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// The loader (ZoltaCommonLoader, the game object's @loader): materials as
// textures, library projects, save data (through the game-file component),
// and the blocking load that hands the work to the main thread and runs
// script frames until it is done.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_loader {
public:
    static bool init(Game_basic_mruby_common_state& state);

    // Script thread: queues the save-data jobs and, when anything was added
    // since the last load, the loader command, and waits for all of it; then
    // hands the results to the script and runs the library codes that came.
    // Returns at once, doing nothing more, once the host stops. Images the
    // memory budget refused end it in NoMemoryError naming them.
    static void load(Game_basic_mruby_common_state& state);
};

}  // namespace zlt::game_basic
