/*
 * Runs a plain-HTTP client against scripted local servers and compares the request bytes, the
 * parsed result and the error log. A test gives its server a callback that turns a request into a
 * reply, then fetches one of the server's URLs and inspects the returned Test_result. Client
 * settings have to be in place before the fetch they should affect. Failures are told apart by
 * their log text, because the result itself carries just a success flag, a status, headers and
 * whatever body was read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/http_boost_asio.h"
#include "network/support/test_http_results.h"
#include "network/support/test_http_server.h"

using zlt::network::HTTP_method_type;
using zlt::test::log_text;
using zlt::test::reply;
using zlt::test::Test_http_server;
using zlt::test::Test_reply;
using zlt::test::Test_result;

namespace {

// Fixture for the cases below; fetch() and the service whose settings some tests change come from
// the base class.
class Plain_client : public zlt::test::Test_http_client {
protected:
    // Serves each case's parts 50 ms apart and checks its one result.
    void expect_answers(const std::vector<zlt::test::Test_response_case>& cases) {
        // A new server for each case keeps one case's connection from affecting the next, and the
        // callback may hold c by reference because the server dies within the same iteration.
        for (auto& c : cases) {
            Test_http_server server([&](const std::string&) {
                Test_reply r = reply(c.parts);
                // The pause makes it likely that the client reads the parts separately, which is
                // what the split-header cases depend on.
                r.pause_ms = 50;
                return r;
            });
            Test_result result = fetch(server.url("/x"));
            // A count of 1 catches both a lost callback and a doubled one.
            EXPECT_EQ(result.calls, 1) << c.name;
            zlt::test::expect_result(result, c);
        }
    }
};

}  // namespace

TEST_F(Plain_client, request_bytes_are_exact) {
    Test_http_server server([](const std::string&) { return reply({"HTTP/1.0 200 OK\r\n\r\n"}); }, "", "", 200);
    std::string base = "127.0.0.1";
    fetch(server.url("/p"));
    // Given as b then a, but expected as a then b: parameters go out sorted by name, and the blank
    // becomes %20.
    fetch(server.url("/p"), HTTP_method_type::GET, {{"b", "2"}, {"a", "x y"}});
    // The URL already has a query, so the parameter must be joined with & and not a second
    // question mark.
    fetch(server.url("/p?q=1"), HTTP_method_type::GET, {{"a", "1"}});
    fetch(server.url(""));
    fetch(server.url("/form"), HTTP_method_type::POST, {{"k", "v"}, {"pw", "s&cret"}});
    fetch(server.url("/form"), HTTP_method_type::POST);
    auto requests = server.requests();
    // Stops the test here on a wrong count, since the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(requests.size(), 6u);
    // Lines shared by the six requests. Host is expected to hold the address without the port.
    std::string tail = " HTTP/1.0\r\nHost: " + base + "\r\nAccept: */*\r\n";
    // A GET without parameters still gets a trailing question mark.
    EXPECT_EQ(requests[0], "GET /p?" + tail + "Connection: close\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /p?a=x%20y&b=2" + tail + "Connection: close\r\n\r\n");
    EXPECT_EQ(requests[2], "GET /p?q=1&a=1" + tail + "Connection: close\r\n\r\n");
    // An empty path is sent as a slash, then the same bare question mark follows.
    EXPECT_EQ(requests[3], "GET /?" + tail + "Connection: close\r\n\r\n");
    // POST parameters move from the URL to the body, with no question mark on the path.
    // Content-Length counts the encoded text: "k=v" is 3, "&" is 1 and "pw=s%26cret" is 11, which
    // makes 15.
    EXPECT_EQ(requests[4], "POST /form" + tail +
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 15\r\n"
                               "Connection: close\r\n\r\nk=v&pw=s%26cret");
    // A POST without parameters still states a length of 0, so the server need not wait for a
    // body.
    EXPECT_EQ(requests[5], "POST /form" + tail +
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n");
}

TEST_F(Plain_client, responses_are_read_to_the_close) {
    // The columns are name, parts, success flag, status, body and headers. The flag tells whether
    // the exchange completed, so a 404 has 1. In the last case 5 of 10 promised bytes arrive: the
    // flag is 0, yet status, headers and the partial body are still handed over.
    expect_answers({
        {"not found passes as a result", {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}, 1, 404,
         "nope", {{"Content-Length", "4"}}},
        {"no header fields", {"HTTP/1.0 200 OK\r\n\r\nbody"}, 1, 200, "body", {}},
        {"body in the header packet and after it", {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nfirst", "second"}, 1, 200,
         "firstsecond", {{"A", "b"}}},
        {"header block in pieces", {"HTTP/1.0 200 OK\r", "\nX-One: 1\r\n", "\r", "\nend"}, 1, 200, "end",
         {{"X-One", "1"}}},
        {"close after the blank line", {"HTTP/1.0 204 No Content\r\nX: y\r\n\r\n"}, 1, 204, "", {{"X", "y"}}},
        {"no reason phrase", {"HTTP/1.0 200\r\n\r\nok"}, 1, 200, "ok", {}},
        {"body shorter than its length", {"HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\nshort"}, 0, 200, "short",
         {{"Content-length", "10"}}},
    });
    EXPECT_NE(log_text().find("Error : HTTP Error: Body shorter than its Content-Length"), std::string::npos);
}

// A chunked answer is decoded; one cut short must never pass for a whole body.
TEST_F(Plain_client, chunked_bodies_are_decoded_and_cut_ones_fail) {
    expect_answers(zlt::test::chunked_response_cases());
    // The newline in the search text pins the message as complete, with no further detail after
    // it.
    EXPECT_NE(log_text().find("Error : HTTP Error: Chunked body cut short\n"), std::string::npos);
}

TEST_F(Plain_client, a_non_http_first_line_is_an_invalid_response) {
    // The blank line is present, so the failure comes from the first line and not from an
    // unfinished header block.
    Test_http_server server([](const std::string&) { return reply({"SSH-2.0-OpenSSH\r\n\r\nbody"}); });
    Test_result result = fetch(server.url("/x"));
    zlt::test::expect_failed_empty(result);
    EXPECT_NE(log_text().find("Error : HTTP Error: Invalid response\n"), std::string::npos);
}

TEST_F(Plain_client, a_reset_mid_body_fails_with_what_arrived) {
    Test_http_server server([](const std::string&) {
        // The empty second part adds a pause between "partial" and the reset. Without it the reset
        // could discard bytes the client had not yet read, and the body check would become
        // unreliable.
        Test_reply r = reply({"HTTP/1.0 200 OK\r\nA: 1\r\n\r\npartial", ""}, Test_reply::reset);
        r.pause_ms = 200;
        return r;
    });
    Test_result result = fetch(server.url("/x"));
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.status, 200u);
    EXPECT_EQ(result.headers.at("A"), "1");
    EXPECT_EQ(result.body, "partial");
    EXPECT_NE(log_text().find("Error : HTTP Error: Connection reset by peer"), std::string::npos);
}

TEST_F(Plain_client, a_close_before_the_headers_end_fails) {
    // One line break after the field leaves the header block without its closing blank line.
    Test_http_server server([](const std::string&) { return reply({"HTTP/1.0 200 OK\r\nA: 1\r\n"}); });
    Test_result result = fetch(server.url("/x"));
    EXPECT_EQ(result.ok, 0);
    // The status line is parsed on its own, so its code survives, while the fields are dropped
    // because their block never ended.
    EXPECT_EQ(result.status, 200u);
    EXPECT_TRUE(result.headers.empty());
    EXPECT_NE(log_text().find("Error : HTTP Error: End of file"), std::string::npos);
}

TEST_F(Plain_client, a_silent_server_times_out) {
    zlt::network::HTTP_client_settings settings;
    settings.no_progress_timeout = std::chrono::milliseconds(300);
    service.set_client_settings(settings);
    // Sending the status line first shows that the timeout also applies once a response has begun.
    Test_http_server server([](const std::string&) { return reply({"HTTP/1.0 200 OK\r\n"}, Test_reply::hang); });
    Test_result result = fetch(server.url("/x"));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.ok, 0);
    EXPECT_NE(log_text().find("Error : HTTP Error: Timed out: no progress for 300 ms"), std::string::npos);
}

TEST_F(Plain_client, a_body_over_the_limit_fails) {
    zlt::network::HTTP_client_settings settings;
    settings.body_limit = 100000;
    service.set_client_settings(settings);
    Test_http_server server([](const std::string&) {
        // The first part stays below the limit with 50000 bytes, so the limit is crossed while
        // further data is being read.
        return reply({"HTTP/1.0 200 OK\r\n\r\n" + std::string(50000, 'a'), std::string(200000, 'b')});
    });
    Test_result result = fetch(server.url("/x"));
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.status, 200u);
    // The bytes that crossed the limit stay in the body; it is not trimmed back to 100000.
    EXPECT_GT(result.body.size(), 100000u);
    EXPECT_NE(log_text().find("Error : HTTP Error: Body larger than 100000 bytes"), std::string::npos);

    // Exactly at the limit is still whole.
    Test_http_server exact([](const std::string&) {
        return reply({"HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'c')});
    });
    Test_result whole = fetch(exact.url("/x"));
    // Together with the failure above, this fixes the comparison as "greater than"; "greater or
    // equal" would reject this body.
    EXPECT_EQ(whole.ok, 1);
    EXPECT_EQ(whole.body.size(), 100000u);
}

TEST_F(Plain_client, connect_and_lookup_failures_are_results) {
    int closed_port = 0;
    {
        // Creating and destroying a server yields a port number that was just valid but has no
        // listener, so the connection is refused.
        Test_http_server gone([](const std::string&) { return Test_reply(); });
        closed_port = gone.port();
    }
    Test_result refused = fetch("http://127.0.0.1:" + std::to_string(closed_port) + "/x");
    EXPECT_EQ(refused.ok, 0);
    // A status of 0 means that no status line was read.
    EXPECT_EQ(refused.status, 0u);
    EXPECT_NE(log_text().find("Error : HTTP Error: Connection refused"), std::string::npos);

    // An unknown service name fails the lookup without asking any name server.
    Test_result unknown = fetch("http://127.0.0.1:no-such-service/x");
    EXPECT_EQ(unknown.ok, 0);
    EXPECT_EQ(unknown.status, 0u);
}

TEST_F(Plain_client, logs_never_hold_parameters) {
    // The malformed answer makes both requests fail, so that there is error output to search.
    Test_http_server server([](const std::string&) { return reply({"garbage\r\n"}); });
    // POST carries its parameters in the body and GET in the URL, so the two calls cover both ways
    // a value could reach the log.
    fetch(server.url("/login"), HTTP_method_type::POST, {{"password", "hunter2secret"}});
    fetch(server.url("/login"), HTTP_method_type::GET, {{"token", "tok3nvalue"}});
    std::string log = log_text();
    // Shows that something was logged; on an empty log the two absence checks would prove nothing.
    EXPECT_NE(log.find("HTTP Error: "), std::string::npos);
    EXPECT_EQ(log.find("hunter2secret"), std::string::npos);
    EXPECT_EQ(log.find("tok3nvalue"), std::string::npos);
}
