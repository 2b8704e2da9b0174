#pragma once
#include <boost/function.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_object_http_response.h"
#include "network/http_method_type.h"
#include "network/http_service.h"
#include "system/mutex.h"

namespace zlt::game_basic {

// The runtime's one way to send HTTP requests ("http"): keeps each receiver
// alive until its answer is delivered, refuses hosts outside the allow-list
// while the check is on, and delivers every answer on the thread that calls
// process_response. Lock order: any lock the service holds while it runs
// results, then `mutex`.
class Game_basic_object_http : public Game_basic_object_base {
public:
    static const char* get_default_name() { return "http"; }

    // The registry's: the service comes from the root scene at init.
    Game_basic_object_http() = default;
    explicit Game_basic_object_http(std::unique_ptr<network::HTTP_service> service);
    ~Game_basic_object_http() override;

    // False without a service (none given and the root scene makes none)
    // or when the service cannot start.
    bool init() override;
    void stop() override;
    void step() override;

    // Any thread. The answer comes later through response->on_response; a
    // refusal (ok 0, status 0, no headers, "not allowed domain." and a zero
    // byte) at the next process_response; without a service, a failure
    // (ok 0, status 0, no headers, no body) there too.
    void send_request(const std::string& url, network::HTTP_method_type::Enum method,
                      const std::map<std::string, std::string>& params,
                      const std::shared_ptr<Game_basic_object_http_response>& response);
    // Delivers one answer and drops the receiver's kept reference.
    void recieve_request(Game_basic_object_http_response* response, int ok, unsigned int status,
                         const std::map<std::string, std::string>& headers, const std::vector<unsigned char>& body);
    // Refusals first, then the service's results, oldest first.
    void process_response();

    // The host the request would go to passes the allow-list. Split exactly
    // as the client splits it; a URL it cannot split never passes.
    bool is_allowed(const std::string& url);

    std::unique_ptr<network::HTTP_service> service;
    std::map<Game_basic_object_http_response*, std::shared_ptr<Game_basic_object_http_response>> kept_responses;
    int32_t domain_check_enabled = 0;
    std::set<std::string> allowed_domains;
    system::Mutex mutex;
    std::deque<boost::function<void()>> refused_queue;
};

}  // namespace zlt::game_basic
