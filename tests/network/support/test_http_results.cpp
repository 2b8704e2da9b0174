#include "network/support/test_http_results.h"

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace zlt::test {

network::HTTP_result_callback record(Test_result& result) {
    return [&result](int ok, unsigned int status, const network::HTTP_header_map& headers,
                     const std::vector<unsigned char>& body) {
        ++result.calls;
        result.ok = ok;
        result.status = status;
        result.headers = headers;
        result.body.assign(body.begin(), body.end());
    };
}

bool pump(network::HTTP_boost_asio& service, const std::function<bool()>& done, int limit_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        service.step();
        service.process_response();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string log_text() { return read_file("Log.txt"); }

}  // namespace zlt::test
