#pragma once
#include <vector>

#include "game_basic/network/game_basic_object_download.h"

namespace zlt::game_basic {

class Game_basic_mruby_common_state;
class Game_basic_root_scene;

// Project lists and thumbnails for system projects, three methods of
// ZoltaCommonGame: ask the service for a list, read a list's JSON text, and
// fetch chosen projects' thumbnails into the cache as textures.
// A thumbnail's file comes from the project's id alone (an integer 1 to
// 2147483647), so no list can steer it out of the thumbnail cache; an entry
// without a usable id is left out with a Warn line and nil in its place.
// Its init_start_menu runs as a script job inside the API root's protection;
// its methods run on the script thread.
class Game_basic_mruby_common_project {
public:
    static bool init_start_menu(Game_basic_mruby_common_state& state);

    // Main thread, from the root scene's queue of main-thread functions:
    // starts a loading phase and queues the downloads as one job.
    static void load_cache_callback(Game_basic_root_scene* root,
                                    const std::vector<Game_basic_object_download::Download_info>& list);
};

}  // namespace zlt::game_basic
