#pragma once
#include <string>
#include <vector>

#include "system/limits.h"

namespace zlt::game_escape {

// The player's settings, conf/conf.json, read once at start-up: the
// service's address, the hosts requests may go to and the limits a game
// runs within. Whatever is wrong with the file is one Error line naming it
// and why, and the defaults hold for what it does not give.
class Game_escape_settings {
public:
    static const char* const file_name;

    // Reads the file through the resource reader (below ./resources/ first).
    static Game_escape_settings load();
    // The settings a file's text gives; `found` false when no file opened.
    static Game_escape_settings parse(const std::string& text, bool found);

    // The service's API base; "" when the file gives none.
    std::string base_url;
    // The base URL's host, then "allowed_hosts".
    std::vector<std::string> allowed_hosts;
    system::Limits limits;
    // Why the file gives no service to ask, for the user ("" when it
    // does): a project of the service then fails for this, not for the
    // service.
    std::string service_problem;
};

}  // namespace zlt::game_escape
