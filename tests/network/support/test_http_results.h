#pragma once
// Recording results of the HTTP service and driving it the way its owner does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network/http_boost_asio.h"

namespace zlt::test {

struct Test_result {
    int calls = 0;
    int ok = -1;
    unsigned int status = 0;
    network::HTTP_header_map headers;
    std::string body;
};

// One scripted response and the result it must give.
struct Test_response_case {
    const char* name;
    std::vector<std::string> parts;
    int ok;
    unsigned int status;
    std::string body;
    network::HTTP_header_map headers;
};

// Chunked answers, whole and cut short, which every client decodes alike.
std::vector<Test_response_case> chunked_response_cases();

// The case's ok, status, body and headers, each checked (and named on failure).
void expect_result(const Test_result& result, const Test_response_case& expected);

// A failure that kept no part of the response.
void expect_failed_empty(const Test_result& result);

// A callback that fills result (and counts its calls).
network::HTTP_result_callback record(Test_result& result);

// Steps and drains service, as a frame loop does, until done() or limit_ms.
bool pump(network::HTTP_boost_asio& service, const std::function<bool()>& done, int limit_ms = 30000);

// A started service for the client tests.
class Test_http_client : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.init()); }

    // One request, pumped until its result has come.
    Test_result fetch(const std::string& url, network::HTTP_method_type::Enum method = network::HTTP_method_type::GET,
                      const network::HTTP_param_map& params = {});

    network::HTTP_boost_asio service;
};

// The text of ./Log.txt.
std::string log_text();

}  // namespace zlt::test
