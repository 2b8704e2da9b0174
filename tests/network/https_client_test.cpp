/*
 * Runs the client service against TLS servers inside the test process and checks both ends: the
 * bytes a server received and the result the callback got. The fixture makes fresh certificates,
 * points the process at the test CA and only then starts the service. A test sets up a server with
 * a scripted reply, fetches from it and compares. Since fetch returns only after the callback has
 * run or a time limit has passed, the server's records and the log can be read straight after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/http_boost_asio.h"
#include "network/support/test_http_results.h"
#include "network/support/test_http_server.h"
#include "network/support/test_certificates.h"
#include "network/support/test_nginx.h"
#include "network/support/test_process.h"
#include "support/test_support.h"

using zlt::network::HTTP_method_type;
using zlt::network::HTTP_param_map;
using zlt::test::log_text;
using zlt::test::reply;
using zlt::test::Test_certificates;
using zlt::test::Test_http_server;
using zlt::test::Test_reply;
using zlt::test::Test_result;

namespace {

class TLS_client : public zlt::test::Test_http_client {
protected:
    // The CA is put in place before the base class starts the service, so nothing loaded at that
    // start can miss it. A failed assertion leaves SetUp early, and googletest then skips the test
    // body.
    void SetUp() override {
        ASSERT_TRUE(certificates.ok) << zlt::test::read_file("certs/openssl.log");
        certificates.trust();
        Test_http_client::SetUp();
    }

    Test_result fetch(const std::string& url, HTTP_method_type::Enum method = HTTP_method_type::GET,
                      const HTTP_param_map& params = {}) {
        // The pump stops as soon as one call is seen, but a second call made in the same drain is
        // counted too, so a callback that ran twice shows up here as 2.
        Test_result result = Test_http_client::fetch(url, method, params);
        EXPECT_EQ(result.calls, 1);
        return result;
    }

    // Serves every request with the same reply, over TLS with the trusted leaf.
    std::unique_ptr<Test_http_server> serve(Test_reply r, int extra_read_ms = 0) {
        // The lambda keeps its own copy of the reply, so each connection gets the same answer
        // however long the server lives.
        return std::make_unique<Test_http_server>([r](const std::string&) { return r; }, certificates.leaf,
                                                  certificates.leaf_key, extra_read_ms);
    }

    // Made anew for each test, as googletest builds a new fixture object every time; openssl has
    // therefore already run when SetUp looks at ok.
    Test_certificates certificates{zlt::test::work_dir() + "/certs"};
};

}  // namespace

TEST_F(TLS_client, request_bytes_are_exact_and_no_server_name_goes_to_an_address) {
    // The extra 200 ms of reading let the server catch bytes sent after a complete request. They
    // would be appended to the recorded request and break the exact comparisons below.
    auto server = serve(reply({"HTTP/1.1 200 OK\r\n\r\n"}), 200);
    fetch(server->url("/p"));
    fetch(server->url("/p?q=1"), HTTP_method_type::GET, {{"a", "1"}});
    fetch(server->url(""), HTTP_method_type::GET, {{"a", "1"}});
    fetch(server->url("/form"), HTTP_method_type::POST, {{"k", "v"}});
    // The order is fixed because each fetch ends before the next one starts.
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 4u);
    std::string tail = " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n";
    // Without parameters the path still gets a bare "?". With them, "/p?q=1" is extended by
    // "&a=1", and an empty path becomes "/" before its "?a=1".
    EXPECT_EQ(requests[0], "GET /p?" + tail + "Connection: close\r\n\r\n");
    // The parameters travel in the query only.
    EXPECT_EQ(requests[1], "GET /p?q=1&a=1" + tail + "Connection: close\r\n\r\n");
    EXPECT_EQ(requests[2], "GET /?a=1" + tail + "Connection: close\r\n\r\n");
    // A POST puts its parameters in the body and adds no "?" to the path; "k=v" is 3 bytes, hence
    // the length.
    EXPECT_EQ(requests[3], "POST /form" + tail +
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"
                               "Connection: close\r\n\r\nk=v");
    EXPECT_EQ(server->server_names(), std::vector<std::string>(4, ""));
}

TEST_F(TLS_client, responses_are_parsed_after_the_close_notification) {
    // The columns are name, parts, ok, status, body and headers. A body of 5 bytes announced as 9
    // fails but keeps its status and the bytes that came, while an answer that is not HTTP leaves
    // status 0 and nothing else.
    zlt::test::Test_response_case cases[] = {
        {"plain body", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, 1, 200, "hello",
         {{"Content-Length", "5"}}},
        {"empty body", {"HTTP/1.1 200 OK\r\nX: 1\r\n\r\n"}, 1, 200, "", {{"X", "1"}}},
        {"no header fields", {"HTTP/1.1 200 OK\r\n\r\nraw"}, 1, 200, "raw", {}},
        {"redirect over HTTP/1.0", {"HTTP/1.0 301 Moved Permanently\r\nLocation: /y\r\n\r\n"}, 1, 301, "",
         {{"Location", "/y"}}},
        {"body shorter than its length", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello"}, 0, 200, "hello",
         {{"Content-Length", "9"}}},
        {"not HTTP", {"hello there\r\n\r\n"}, 0, 0, "", {}},
    };
    for (auto& c : cases) {
        Test_reply r = reply(c.parts);
        r.pause_ms = 30;
        auto server = serve(r);
        Test_result result = fetch(server->url("/x"));
        zlt::test::expect_result(result, c);
    }
    std::string log = log_text();
    EXPECT_NE(log.find("Error : HTTP Error: Body shorter than its Content-Length\n"), std::string::npos);
    EXPECT_NE(log.find("Error : HTTP Error: Invalid response\n"), std::string::npos);
}

TEST_F(TLS_client, chunked_bodies_are_decoded_and_cut_ones_fail) {
    for (auto& c : zlt::test::chunked_response_cases()) {
        Test_reply r = reply(c.parts);
        // The pause falls between parts, so a reply in three parts arrives in pieces 30 ms apart
        // and the decoder has to carry its state from one read to the next.
        r.pause_ms = 30;
        auto server = serve(r);
        zlt::test::expect_result(fetch(server->url("/x")), c);
    }
    EXPECT_NE(log_text().find("Error : HTTP Error: Chunked body cut short\n"), std::string::npos);
}

TEST_F(TLS_client, a_truncation_without_close_notification_fails) {
    // All 5 announced bytes arrive, yet the result must be a failure: without the TLS close
    // notification the end of the stream is not authenticated. Content-Length alone does not make
    // the answer acceptable.
    auto server = serve(reply({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, Test_reply::close_no_notify));
    Test_result result = fetch(server->url("/x"));
    zlt::test::expect_failed_empty(result);
    EXPECT_NE(log_text().find("Error : HTTP Error: "), std::string::npos);
}

TEST_F(TLS_client, certificates_that_do_not_verify_are_refused) {
    struct Case {
        const char* name;
        std::string cert, key;
    } cases[] = {
        {"leaf for another host", certificates.other, certificates.other_key},
        {"self-signed leaf", certificates.self, certificates.self_key},
    };
    for (auto& c : cases) {
        // Built directly because serve always presents the trusted leaf. The body "secret" must
        // not show up in any result.
        Test_http_server server([](const std::string&) { return reply({"HTTP/1.1 200 OK\r\n\r\nsecret"}); }, c.cert,
                                c.key);
        Test_result result = fetch(server.url("/x"));
        EXPECT_EQ(result.ok, 0) << c.name;
        EXPECT_EQ(result.status, 0u) << c.name;
        EXPECT_EQ(result.body, "") << c.name;
        // The server records a request only after a finished handshake, so an empty list shows
        // that the client gave up before sending anything.
        EXPECT_TRUE(server.requests().empty()) << c.name;
    }
    std::string log = log_text();
    // Searching again from first + 1 demands a second line, one for each refused certificate.
    size_t first = log.find("Error : HTTP Error: Handshake failed: ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("Error : HTTP Error: Handshake failed: ", first + 1), std::string::npos);

    // The trusted leaf passes, so the refusals above are about the certificates.
    auto good = serve(reply({"HTTP/1.1 200 OK\r\n\r\nfine"}));
    EXPECT_EQ(fetch(good->url("/x")).ok, 1);
}

// Connections after the first to a server resume its session, whose
// certificate was checked, connections in flight at once as well; another
// server gets no session of this one, and a connection that failed leaves
// nothing to resume.
TEST_F(TLS_client, later_connections_to_a_server_resume_its_session) {
    // Of three connections the first does a full handshake and the other two resume, which gives a
    // count of 2.
    auto server = serve(reply({"HTTP/1.1 200 OK\r\n\r\nfine"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch(server->url("/x")).body, "fine");
    EXPECT_EQ(server->resumed_count(), 2);

    // Same address and certificate but another port, so sessions must be kept apart by more than
    // the host.
    auto other = serve(reply({"HTTP/1.1 200 OK\r\n\r\nother"}));
    EXPECT_EQ(fetch(other->url("/x")).body, "other");
    EXPECT_EQ(other->resumed_count(), 0);

    // A connection leaves two sessions of single use: two requests at once both resume.
    auto busy = serve(reply({"HTTP/1.1 200 OK\r\n\r\nbusy"}));
    // Compared as a difference, because sessions from the servers above may still be held.
    size_t held = service.tls.session_count();
    EXPECT_EQ(fetch(busy->url("/x")).body, "busy");
    EXPECT_EQ(service.tls.session_count(), held + 2);
    Test_result first, second;
    // Both requests are started before the service is pumped, so neither can wait for a session
    // that the other brings. Each has to take one of the two already held.
    service.request(busy->url("/x"), HTTP_method_type::GET, {}, zlt::test::record(first));
    service.request(busy->url("/x"), HTTP_method_type::GET, {}, zlt::test::record(second));
    EXPECT_TRUE(zlt::test::pump(service, [&] { return first.calls > 0 && second.calls > 0; }));
    EXPECT_EQ(first.body, "busy");
    EXPECT_EQ(second.body, "busy");
    EXPECT_EQ(busy->resumed_count(), 2);

    // The handshake succeeds here and only the end of the stream is bad. The second fetch shows
    // that a session from such a connection is not used again.
    auto cut = serve(reply({"HTTP/1.1 200 OK\r\n\r\nhel"}, Test_reply::close_no_notify));
    EXPECT_EQ(fetch(cut->url("/x")).ok, 0);
    EXPECT_EQ(fetch(cut->url("/x")).ok, 0);
    EXPECT_EQ(cut->resumed_count(), 0);
}

TEST_F(TLS_client, a_silent_server_times_out_and_an_oversized_one_is_cut) {
    // The limits are set low to keep the test quick: 300 ms without progress, and 100000 bytes
    // against replies of about 300000.
    zlt::network::HTTP_client_settings settings;
    settings.no_progress_timeout = std::chrono::milliseconds(300);
    settings.body_limit = 100000;
    service.set_client_settings(settings);
    // This server reads the request and then sends nothing until it is destroyed, so only the
    // client's own timeout can end the fetch.
    auto silent = serve(reply({}, Test_reply::hang));
    Test_result timed_out = fetch(silent->url("/x"));
    zlt::test::expect_failed_empty(timed_out);
    EXPECT_NE(log_text().find("Error : HTTP Error: Timed out: no progress for 300 ms\n"), std::string::npos);

    auto large = serve(reply({"HTTP/1.1 200 OK\r\n\r\n", std::string(300000, 'x')}));
    Test_result too_large = fetch(large->url("/x"));
    // What came before the cut is not reported: no status, no body.
    zlt::test::expect_failed_empty(too_large);
    EXPECT_NE(log_text().find("Error : HTTP Error: Body larger than 100000 bytes\n"), std::string::npos);

    // A header block that never ends is held to the same limit.
    auto endless = serve(reply({"HTTP/1.1 200 OK\r\nX: " + std::string(300000, 'y')}));
    zlt::test::expect_failed_empty(fetch(endless->url("/x")));
}

TEST_F(TLS_client, lookup_and_connect_failures_come_at_a_later_drain) {
    Test_result unknown;
    // The text after the colon is not a port number, so the lookup fails. Even then the callback
    // must not run inside request: calls is still 0 right after it and changes only once the
    // service is pumped.
    service.request("https://127.0.0.1:no-such-service/x", HTTP_method_type::GET, {}, zlt::test::record(unknown));
    EXPECT_EQ(unknown.calls, 0);
    EXPECT_TRUE(zlt::test::pump(service, [&] { return unknown.calls > 0; }));
    EXPECT_EQ(unknown.ok, 0);
    EXPECT_EQ(unknown.status, 0u);

    // No server is started on this port, so the connect itself is what fails.
    int closed_port = zlt::test::free_loopback_port();
    Test_result refused = fetch("https://127.0.0.1:" + std::to_string(closed_port) + "/x");
    EXPECT_EQ(refused.ok, 0);
    EXPECT_NE(log_text().find("Error : HTTP Error: Connect failed: "), std::string::npos);
}
