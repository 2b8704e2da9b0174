#pragma once
#include <json/json.h>

#include "game_basic/game_basic_object_base_template.h"

namespace zlt::game_basic {

// System information as one JSON object; "images" names the images of the
// speak window. Passive: no worker, no lock, no per-frame work.
class Game_basic_object_system_info : public Game_basic_object_base {
public:
    Json::Value value{Json::objectValue};

    static const char* get_default_name() { return "system_info"; }

    bool init() override { return true; }
    void step() override {}
};

}  // namespace zlt::game_basic
