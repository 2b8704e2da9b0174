/*
 * Checks which URLs Game_basic_object_http lets through and when the receivers of its answers are
 * called. A request is only queued by send_request: a refusal is held in the object itself, an
 * allowed one goes to the HTTP_boost_asio service. From there step moves the network along and
 * process_response calls on_response on the receivers, so a test sends, pumps until a receiver has
 * been called, and then reads what was recorded. The fixture shares one local server, one service
 * and the order list, and its init has to succeed before a test body runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/network/game_basic_network_test_support.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "network/support/test_certificates.h"
#include "network/support/test_process.h"
#include "system/logger.h"

using zlt::game_basic::Game_basic_object_http;
using zlt::game_basic::Game_basic_object_http_response;
using zlt::game_basic::Game_basic_root_scene;
using zlt::network::HTTP_boost_asio;
using zlt::network::HTTP_method_type;
using namespace zlt::test;

namespace {

// The text has 19 characters and the explicit length of 20 takes in the NUL after them. Built
// without the length, the string would stop at the NUL and the comparisons with a refused body
// would fail.
const std::string refusal_body("not allowed domain.\0", 20);

struct Game_basic_object_http_test : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(http.init()); }
    void TearDown() override { http.stop(); }

    std::shared_ptr<Recording_response> receiver(const std::string& name = "") {
        return std::make_shared<Recording_response>(&order, name, nullptr);
    }

    // The handler ignores the request, so a body of "served" shows that an answer came over the
    // network and not from the object's own refusal.
    Test_http_server server{[](const std::string&) { return reply({http_ok("served")}); }};
    // The order of these members matters: made has to exist before service refers to its target
    // and before http takes it over. The move hands on only the pointer, so service stays valid as
    // long as http keeps the object, while made itself is empty from then on.
    std::unique_ptr<HTTP_boost_asio> made = std::make_unique<HTTP_boost_asio>();
    // Kept to look at the service's queue.
    HTTP_boost_asio& service = *made;
    Game_basic_object_http http{std::move(made)};
    std::vector<std::string> order;
};

TEST(Game_basic_object_http_allow_list, host_is_matched_exactly_as_the_client_splits_it) {
    Game_basic_object_http http;
    // Each URL is tried twice, first with the check off and then with it on; the allowed column is
    // for the second round only. The rows pin down that the scheme, port, path and query do not
    // count, that letter case does, and that a longer name starting with "alpha" is a different
    // host.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://alpha/x", true},
        {"https://alpha/x", true},
        {"http://alpha:8080/x?y=1", true},
        {"https://alpha:443", true},
        {"http://alpha", true},
        {"http://Alpha/x", false},
        {"http://ALPHA:80/", false},
        {"http://alpha2/x", false},
        {"http://alpha.evil/x", false},
        {"http://alpha@evil/x", false},
        {"http://evil/alpha", false},
        // Split where the client splits it: these requests go to evil.
        {"http://evil/?next=http://alpha/", false},
        {"https://evil/?next=http://alpha/", false},
        // No scheme: nothing the client could connect to.
        {"alpha/x", false},
        {"alpha", false},
        {"ftp://alpha/x", false},
        {"", false},
    };
    // A newly built object has the check off, so even the empty string and a URL without a scheme
    // pass here.
    for (const Case& c : cases) EXPECT_TRUE(http.is_allowed(c.url)) << c.url << " with the check off";
    http.domain_check_enabled = 1;
    http.allowed_domains = {"alpha", "127.0.0.1"};
    for (const Case& c : cases) EXPECT_EQ(http.is_allowed(c.url), c.allowed) << c.url;
}

TEST(Game_basic_object_http_backend, the_registry_builds_it_on_the_root_scenes_service) {
    Test_http_server server([](const std::string&) { return reply({http_ok("served")}); });
    Game_basic_root_scene scene;
    int made = 0;
    // The maker has to be in place before the first get_default_object call, because that is when
    // the object is built and its service asked for. The counter shows that it ran exactly once.
    scene.set_http_service_maker([&made] {
        ++made;
        return std::make_unique<HTTP_boost_asio>();
    });
    Game_basic_object_http* http = scene.get_default_object<Game_basic_object_http>();
    EXPECT_EQ(made, 1);
    auto response = std::make_shared<Recording_response>(nullptr, "", nullptr);
    http->send_request(server.url("/"), HTTP_method_type::GET, {}, response);
    ASSERT_TRUE(pump(*http, [&] { return response->calls > 0; }));
    EXPECT_EQ(response->ok, 1);
    EXPECT_EQ(response->body, "served");
}

TEST(Game_basic_object_http_backend, without_one_init_fails_and_each_request_fails_at_the_next_drain) {
    Game_basic_root_scene scene;
    Game_basic_object_http* http = scene.get_default_object<Game_basic_object_http>();
    // The failure is logged while the object is being obtained; flushing comes first so that the
    // line is there when the log text is read.
    zlt::system::Logger::flush();
    EXPECT_NE(log_text().find("TValue::get_default_name() = http cannot init. "), std::string::npos) << log_text();
    // Refused or not, the answer is the same bare failure.
    http->domain_check_enabled = 1;
    http->allowed_domains = {"127.0.0.1"};
    auto allowed = std::make_shared<Recording_response>(nullptr, "", nullptr);
    auto refused = std::make_shared<Recording_response>(nullptr, "", nullptr);
    // With no service behind the object nothing is ever connected, so nothing has to listen on
    // this port.
    http->send_request("http://127.0.0.1:9/x", HTTP_method_type::GET, {}, allowed);
    http->send_request("http://elsewhere/x", HTTP_method_type::GET, {}, refused);
    EXPECT_EQ(allowed->calls, 0);
    http->step();
    http->process_response();
    // A refusal made without a service has an empty body too, not the refusal text that the
    // fixture's tests see.
    for (Recording_response* r : {allowed.get(), refused.get()}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_EQ(r->ok, 0);
        EXPECT_EQ(r->status, 0u);
        EXPECT_TRUE(r->headers.empty());
        EXPECT_EQ(r->body, "");
    }
    EXPECT_TRUE(http->kept_responses.empty());
}

TEST_F(Game_basic_object_http_test, refusal_waits_for_the_next_drain_and_keeps_the_receiver_until_then) {
    http.domain_check_enabled = 1;
    http.allowed_domains = {"alpha"};
    for (std::string url : {server.url("/x"), std::string("127.0.0.1/x")}) {
        auto destroyed = std::make_shared<bool>(false);
        auto response = std::make_shared<Recording_response>(nullptr, "", destroyed);
        // The raw pointer stays usable after response is reset, first through the object's
        // kept_responses and later through watch.
        Recording_response* seen = response.get();
        http.send_request(url, HTTP_method_type::GET, {{"a", "b"}}, response);
        response.reset();
        EXPECT_FALSE(*destroyed) << url << ": the object keeps its receiver";
        EXPECT_EQ(seen->calls, 0) << url << ": never delivered inside send_request";
        EXPECT_EQ(http.kept_responses.size(), 1u);
        // A receiver nobody else holds goes once its answer is in; look
        // before that through a second, observing reference.
        std::shared_ptr<Game_basic_object_http_response> watch = http.kept_responses.begin()->second;
        http.process_response();
        EXPECT_EQ(seen->calls, 1) << url;
        EXPECT_EQ(seen->ok, 0);
        EXPECT_EQ(seen->status, 0u);
        EXPECT_TRUE(seen->headers.empty());
        EXPECT_EQ(seen->body, refusal_body) << url;
        EXPECT_EQ(seen->body.size(), 20u);
        EXPECT_TRUE(http.kept_responses.empty());
        // The drain has already dropped the object's reference, so this is the last one and
        // releasing it must destroy the receiver.
        watch.reset();
        EXPECT_TRUE(*destroyed) << url;
    }
    // Neither refused URL may have led to a connection, even though the first one names the
    // running server.
    EXPECT_EQ(server.connection_count(), 0);
}

TEST_F(Game_basic_object_http_test, unreferenced_receiver_is_destroyed_right_after_its_answer) {
    http.domain_check_enabled = 1;
    auto destroyed = std::make_shared<bool>(false);
    // The receiver is passed as a temporary, so from here on the object is its only owner. The
    // list of allowed hosts was left alone and "beta" is not on it, hence the refusal.
    http.send_request("http://beta/", HTTP_method_type::GET, {}, std::make_shared<Recording_response>(&order, "r", destroyed));
    EXPECT_FALSE(*destroyed);
    http.process_response();
    EXPECT_EQ(order, std::vector<std::string>{"r"});
    EXPECT_TRUE(*destroyed);
}

TEST_F(Game_basic_object_http_test, allowed_host_is_sent_as_a_get_with_its_query) {
    http.domain_check_enabled = 1;
    http.allowed_domains = {"127.0.0.1"};
    auto response = receiver();
    http.send_request(server.url("/api/x"), HTTP_method_type::GET, {{"login", "me"}, {"user_id", "7"}}, response);
    ASSERT_TRUE(pump(http, [&] { return response->calls > 0; }));
    EXPECT_EQ(response->ok, 1);
    EXPECT_EQ(response->status, 200u);
    EXPECT_EQ(response->body, "served");
    ASSERT_EQ(server.requests().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test of
    // the request line. It also fixes the encoding: the underscore in user_id is sent as %5F.
    EXPECT_EQ(server.requests()[0].rfind("GET /api/x?login=me&user%5Fid=7 HTTP/1.0\r\n", 0), 0u);
    EXPECT_TRUE(http.kept_responses.empty());
}

TEST_F(Game_basic_object_http_test, with_the_check_off_every_url_reaches_the_service) {
    auto served = receiver();
    auto unsplittable = receiver();
    http.send_request(server.url("/"), HTTP_method_type::GET, {}, served);
    http.send_request("127.0.0.1/", HTTP_method_type::GET, {}, unsplittable);
    ASSERT_TRUE(pump(http, [&] { return served->calls > 0 && unsplittable->calls > 0; }));
    EXPECT_EQ(served->body, "served");
    // The service's own failure, not a refusal.
    EXPECT_EQ(unsplittable->ok, 0);
    // An object refusal would carry the 20 bytes of refusal_body; the empty body shows that the
    // URL got as far as the service.
    EXPECT_EQ(unsplittable->body, "");
}

TEST(Game_basic_object_http_tls, allowed_host_goes_out_over_either_scheme) {
    Test_certificates certificates(work_dir() + "/certs");
    ASSERT_TRUE(certificates.ok);
    certificates.trust();
    // The answer has no Content-Length, so its body runs until the server closes the connection.
    Test_http_server tls_server([](const std::string&) { return reply({"HTTP/1.1 200 OK\r\n\r\ntls"}); },
                                certificates.leaf, certificates.leaf_key);
    Game_basic_object_http http{std::make_unique<HTTP_boost_asio>()};
    ASSERT_TRUE(http.init());
    http.domain_check_enabled = 1;
    http.allowed_domains = {"127.0.0.1"};
    auto response = std::make_shared<Recording_response>(nullptr, "", nullptr);
    http.send_request(tls_server.url("/"), HTTP_method_type::GET, {}, response);
    ASSERT_TRUE(pump(http, [&] { return response->calls > 0; }));
    EXPECT_EQ(response->ok, 1);
    EXPECT_EQ(response->status, 200u);
    EXPECT_EQ(response->body, "tls");
    http.stop();
}

TEST_F(Game_basic_object_http_test, refusals_come_before_the_services_results_in_one_drain) {
    http.domain_check_enabled = 1;
    http.allowed_domains = {"127.0.0.1"};
    auto served = receiver("served");
    http.send_request(server.url("/"), HTTP_method_type::GET, {}, served);
    // Let the answer reach the service's queue without draining it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only step is called here, since process_response would deliver the answer and spoil the
    // order under test. The lock is held just for the look at the queue; leaving the inner block,
    // also by break, releases it before the wait or the drain below.
    for (;;) {
        http.step();
        {
            std::lock_guard<zlt::system::Mutex> hold(service.result_mutex);
            if (!service.results.empty()) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        wait_ms(1);
    }
    // This request is sent last, when the other answer is already waiting, yet its receiver has to
    // be called first.
    http.send_request("http://elsewhere/", HTTP_method_type::GET, {}, receiver("refused"));
    http.process_response();
    EXPECT_EQ(order, (std::vector<std::string>{"refused", "served"}));
}

}  // namespace

namespace {

// A receiver whose calls may come from either draining thread.
struct Counting_response : Game_basic_object_http_response {
    void on_response(int, unsigned int, const std::map<std::string, std::string>&,
                     const std::vector<unsigned char>&) override {
        calls->fetch_add(1);
        // The count per receiver finds what the total can hide: one answer delivered twice and
        // another lost would still add up to 40.
        mine.fetch_add(1);
    }
    // Has to be set before the request is sent, as on_response uses it without a null check.
    std::atomic<int>* calls = nullptr;
    std::atomic<int> mine{0};
};

TEST_F(Game_basic_object_http_test, two_draining_threads_deliver_each_answer_once) {
    http.domain_check_enabled = 1;
    http.allowed_domains = {"127.0.0.1"};
    const int count = 40;
    std::atomic<int> calls{0};
    std::vector<std::shared_ptr<Counting_response>> responses;
    for (int i = 0; i < count; ++i) {
        responses.push_back(std::make_shared<Counting_response>());
        responses.back()->calls = &calls;
    }
    std::atomic<bool> done{false};
    auto drain = [&] {
        while (!done.load()) {
            http.process_response();
            wait_ms(1);
        }
    };
    std::thread script(drain), main(drain);
    // Sent from a third thread, as the background worker sends downloads;
    // every other request is refused.
    std::thread sender([&] {
        // Even numbers go to the server and odd ones are refused, so the 40 requests give 20
        // answers of each kind and both paths are drained at the same time.
        for (int i = 0; i < count; ++i)
            http.send_request(i % 2 == 0 ? server.url("/") : std::string("http://elsewhere/"), HTTP_method_type::GET, {},
                              responses[static_cast<size_t>(i)]);
    });
    sender.join();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The drainers deliver while this thread alone drives step. After 60 seconds the loop gives
    // up, so a lost answer shows as a wrong count and not as a hang.
    while (calls.load() < count && std::chrono::steady_clock::now() < deadline) {
        http.step();
        wait_ms(1);
    }
    done.store(true);
    // Both threads use locals of this test by reference and have to be joined before these go out
    // of scope.
    script.join();
    main.join();
    EXPECT_EQ(calls.load(), count);
    for (auto& response : responses) EXPECT_EQ(response->mine.load(), 1);
    EXPECT_TRUE(http.kept_responses.empty());
}

}  // namespace
