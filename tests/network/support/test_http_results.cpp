#include "network/support/test_http_results.h"

#include <gtest/gtest.h>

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

Test_result Test_http_client::fetch(const std::string& url, network::HTTP_method_type::Enum method,
                                    const network::HTTP_param_map& params) {
    Test_result result;
    service.request(url, method, params, record(result));
    EXPECT_TRUE(pump(service, [&] { return result.calls > 0; }));
    return result;
}

void expect_result(const Test_result& result, const Test_response_case& expected) {
    EXPECT_EQ(result.ok, expected.ok) << expected.name;
    EXPECT_EQ(result.status, expected.status) << expected.name;
    EXPECT_EQ(result.body, expected.body) << expected.name;
    EXPECT_EQ(result.headers, expected.headers) << expected.name;
}

void expect_failed_empty(const Test_result& result) {
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.status, 0u);
    EXPECT_TRUE(result.headers.empty());
    EXPECT_EQ(result.body, "");
}

std::string log_text() { return read_file("Log.txt"); }

}  // namespace zlt::test
