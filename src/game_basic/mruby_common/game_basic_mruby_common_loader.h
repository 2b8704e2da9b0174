#pragma once
#include <vector>

struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;

// The loader (ZoltaCommonLoader, the game object's @loader): materials as
// textures, library projects, and the blocking load that hands the work to
// the main thread and runs script frames until it is done.
// Its init runs inside the API root's protection on the main thread; its
// methods run on the script thread.
class Game_basic_mruby_common_loader {
public:
    virtual ~Game_basic_mruby_common_loader() = default;
    bool init(Game_basic_object_mruby* host);

    // Script thread: queues the save-data jobs and, when anything was added
    // since the last load, the loader command, and waits for all of it; then
    // hands the results to the script and runs the library codes that came.
    // Returns at once, doing nothing more, once the host stops.
    void load();

    Game_basic_object_mruby* host = nullptr;
    // Rooted for the interpreter's life: scripts can overwrite @loader.
    RObject* loader_value = nullptr;
    // Loads waiting for their work right now. A load called from the frames
    // such a wait runs (a handler's load_wait) leaves compiling, the loading
    // flag and the library codes to the waiting one.
    int waiting = 0;
    // Library ids added since the last finished wait; script thread only.
    std::vector<int> libraries;

private:
    void convert_data();
    // Each library that failed goes into @loaded_data_result under its
    // project name (:project_<id>) as a failed data entry does:
    // {message: why, success: false}.
    void report_libraries();
};

}  // namespace zlt::game_basic
