#pragma once
#include <json/json.h>

#include "system/mutex.h"

namespace zlt::game_basic {

// Data that survives every sub-scene change: how one project hands data to
// the next ("base_url", "thumbnail_base", "local_mode", "next_project",
// "next_project_arg", "arg"). The main thread and the script thread both
// read and write it; each does so under `mutex`.
class Game_basic_global_data {
public:
    Game_basic_global_data() : value(Json::objectValue) {}

    Json::Value value;
    system::Mutex mutex;
};

}  // namespace zlt::game_basic
