#pragma once
#include <map>
#include <string>
#include <vector>

namespace zlt::game_basic {

// Receiver of one HTTP result. Called once, by the HTTP request object while
// it holds its mutex, on the thread that drains the results.
class Game_basic_object_http_response {
public:
    virtual ~Game_basic_object_http_response() {}
    // ok: non-zero when the response was read to its end; status: 0 when none
    // was parsed.
    virtual void on_response(int ok, unsigned int status, const std::map<std::string, std::string>& headers,
                             const std::vector<unsigned char>& body) {
        (void)ok;
        (void)status;
        (void)headers;
        (void)body;
    }
};

}  // namespace zlt::game_basic
