#pragma once
#include <json/json.h>

#include <string>
#include <vector>

#include "system/limits.h"

namespace zlt::game_escape {

// The "limits" object of conf/conf.json: each key sets one bound of
// system::Limits. A value outside its row's floor..upper range (a whole
// number for bytes and pixels) is an Error line and leaves that bound at its
// default. The floors keep the player's own start menu working.
class Game_escape_limits {
public:
    struct Row {
        const char* key;
        // One of the two: the bound's field.
        uint64_t system::Limits::*whole = nullptr;
        double system::Limits::*seconds = nullptr;
        double floor;
        double upper;
    };
    // One row per limit; its default is the field's in system::Limits.
    static const std::vector<Row>& rows();

    // The bounds `limits` (the conf's "limits" value) gives, on top of the defaults.
    static system::Limits read(const Json::Value& limits);
    // What a row accepts, for its Error line: "a whole number from 16777216 to 9007199254740992".
    static std::string accepted(const Row& row);
};

}  // namespace zlt::game_escape
