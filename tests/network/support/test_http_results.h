#pragma once
// Recording results of the HTTP service and driving it the way its owner does.
#include <functional>
#include <string>

#include "network/http_boost_asio.h"

namespace zlt::test {

struct Test_result {
    int calls = 0;
    int ok = -1;
    unsigned int status = 0;
    network::HTTP_header_map headers;
    std::string body;
};

// A callback that fills result (and counts its calls).
network::HTTP_result_callback record(Test_result& result);

// Steps and drains service, as a frame loop does, until done() or limit_ms.
bool pump(network::HTTP_boost_asio& service, const std::function<bool()>& done, int limit_ms = 30000);

// The text of ./Log.txt.
std::string log_text();

}  // namespace zlt::test
