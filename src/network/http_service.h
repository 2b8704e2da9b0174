#pragma once
#include <string>

#include "network/http_client_settings.h"
#include "network/http_method_type.h"
#include "network/http_result_callback.h"

namespace zlt::network {

// What the runtime needs of an HTTP backend: requests started from any
// thread, their results delivered on the thread that drains them. Each
// request's callback runs at most once, inside process_response, never
// inside request; after stop, requests in flight give no result.
class HTTP_service {
public:
    virtual ~HTTP_service() = default;

    // False when the backend cannot run (its thread did not start).
    virtual bool init() = 0;
    // Every frame: keeps the backend's work going.
    virtual void step() = 0;
    // Any thread. The result arrives later through process_response.
    virtual void request(const std::string& url, HTTP_method_type::Enum method, const HTTP_param_map& params,
                         const HTTP_result_callback& callback) = 0;
    // Runs every result that has arrived, oldest first.
    virtual void process_response() = 0;
    // For good: nothing in flight is answered afterwards.
    virtual void stop() = 0;

    // Applies to the requests started afterwards. Any thread.
    virtual void set_client_settings(const HTTP_client_settings& settings) = 0;
    virtual HTTP_client_settings get_client_settings() = 0;
};

}  // namespace zlt::network
