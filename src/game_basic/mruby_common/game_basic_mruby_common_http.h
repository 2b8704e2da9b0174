#pragma once
#include <map>
#include <string>
#include <vector>

#include "game_basic/game_basic_object_http_response.h"
#include "network/http_method_type.h"

struct RBasic;

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_state;

// HTTP requests for system projects: ZoltaCommonHttp#request, and the same
// sending for the project lists. A request's block is kept in
// ZoltaCommonTable[:http_table] under its id, and rooted, until its answer
// has been delivered.
//
// Delivery: the answer is only copied where the HTTP object delivers it
// (under its locks, on the script worker or on the main thread while a
// loading phase drains it); the block runs in the next script frame on the
// script worker, with no HTTP lock held, so that it may itself send
// requests or load.
class Game_basic_mruby_common_http {
public:
    class Response : public Game_basic_object_http_response {
    public:
        // Any thread: queues the delivery on the host.
        void on_response(int ok, unsigned int status, const std::map<std::string, std::string>& headers,
                         const std::vector<unsigned char>& body) override;

        Game_basic_object_mruby* host = nullptr;
        RBasic* http_table = nullptr;
        RBasic* block = nullptr;
        int id = 0;
    };

    // Script thread (a job), inside the API root's protection.
    static bool init_start_menu(Game_basic_mruby_common_state& state);

    // Script thread: sends through the "http" object; nothing without a
    // block. Sets what request sends.
    static void send(Game_basic_mruby_common_state& state, const std::string& url,
                     network::HTTP_method_type::Enum method, const std::map<std::string, std::string>& params,
                     RBasic* block);
};

}  // namespace zlt::game_basic
