/*
 * Turns the service's callbacks into plain values that a test can compare. A request is given a
 * callback from record, pump then drives the service on the calling thread until that callback has
 * run, and the expect functions check what was stored. The table of chunked answers is shared
 * between client tests.
 */
#include "network/support/test_http_results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace zlt::test {

// The callback holds a reference, so result has to outlive the request. Body bytes are copied into
// a string for easy comparison.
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

// done is tested before the clock, so a condition that already holds returns true without a step,
// even with a limit of 0. Each round steps the service and then hands out responses; the 1 ms
// sleep keeps the wait from spinning.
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

// Chunk sizes are hexadecimal: the pieces "1" and "0\r\n" join to 10, which is 16 bytes of 'z'.
// The cut cases fail but keep the whole chunks decoded so far, so "hello" stays while the partial
// " wo" is dropped. Ending after a complete chunk is still a failure, because the closing chunk of
// size 0 is missing.
std::vector<Test_response_case> chunked_response_cases() {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const network::HTTP_header_map chunked = {{"Transfer-Encoding", "chunked"}};
    return {
        {"chunked, odd letter case, chunk extension",
         {"HTTP/1.1 200 OK\r\ntRANSFER-eNCODING: ChUnKeD\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n\r\n"}, 1, 200,
         "abcde", {{"tRANSFER-eNCODING", "ChUnKeD"}}},
        {"chunked in pieces with a trailer", {head + "1", "0\r\n", std::string(16, 'z') + "\r\n0\r\nTrailer: t\r\n\r\n"},
         1, 200, std::string(16, 'z'), chunked},
        {"cut in the middle of a chunk", {head + "5\r\nhello\r\n6\r\n wo"}, 0, 200, "hello", chunked},
        {"cut in the middle of a size line", {head + "5\r\nhello\r\n1"}, 0, 200, "hello", chunked},
        {"cut before the last chunk", {head + "3\r\nabc\r\n"}, 0, 200, "abc", chunked},
        {"cut right after the header block", {head}, 0, 200, "", chunked},
    };
}

void expect_result(const Test_result& result, const Test_response_case& expected) {
    EXPECT_EQ(result.ok, expected.ok) << expected.name;
    EXPECT_EQ(result.status, expected.status) << expected.name;
    EXPECT_EQ(result.body, expected.body) << expected.name;
    EXPECT_EQ(result.headers, expected.headers) << expected.name;
}

// An ok of 0 also proves that the callback ran, since an untouched result holds -1.
void expect_failed_empty(const Test_result& result) {
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.status, 0u);
    EXPECT_TRUE(result.headers.empty());
    EXPECT_EQ(result.body, "");
}

// Reads the file anew on each call; a string kept from earlier does not show later lines.
std::string log_text() { return read_file("Log.txt"); }

}  // namespace zlt::test
