#pragma once
#include <string>

#include "system/limits.h"

namespace zlt::game_escape {

// The "limits" object of conf/conf.json: each key sets one bound of
// system::Limits; a value that is not a positive number (a whole one for
// bytes and pixels) is an Error line and leaves that bound at its default.
class Game_escape_limits {
public:
    // The bounds the conf text gives, on top of the defaults.
    static system::Limits::Values read(const std::string& conf_text);
    // Reads conf/conf.json through the resource reader and sets the bounds.
    static void apply();
};

}  // namespace zlt::game_escape
