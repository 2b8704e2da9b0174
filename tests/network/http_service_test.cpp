/*
 * Checks the asynchronous side of the HTTP service: when callbacks run, in which order, how often,
 * and what happens to pooled clients. A call to request() starts work, step() moves the I/O
 * forward and queues results, and process_response() delivers them on the calling thread; pump
 * drives the service until a condition holds. Server callbacks run apart from the test thread, so
 * they share atomics or the server's own counters with it. Tests that look at the client pool or
 * the result queue take the matching mutex first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/http_boost_asio.h"
#include "network/support/test_http_results.h"
#include "network/support/test_http_server.h"
#include "network/support/test_certificates.h"
#include "network/support/test_nginx.h"
#include "network/support/test_process.h"
#include "support/test_support.h"

using zlt::network::HTTP_boost_asio;
using zlt::network::HTTP_header_map;
using zlt::network::HTTP_method_type;
using zlt::test::pump;
using zlt::test::record;
using zlt::test::Test_http_server;
using zlt::test::Test_reply;
using zlt::test::Test_result;

namespace {

// Builds a complete answer without a Content-Length, so the client takes everything up to the
// close as the body.
Test_reply ok_reply(const std::string& body, int delay_ms = 0) {
    Test_reply r;
    r.parts = {"HTTP/1.0 200 OK\r\n\r\n" + body};
    r.delay_ms = delay_ms;
    return r;
}

}  // namespace

TEST(HTTP_service, a_bad_scheme_answers_once_at_a_later_drain) {
    HTTP_boost_asio service;
    ASSERT_TRUE(service.init());
    // Upper case, a leading blank, another scheme, an empty string and a missing scheme: the check
    // is exact and starts at the first character.
    std::vector<std::string> urls = {"HTTP://127.0.0.1/x", " http://127.0.0.1/x", "ftp://127.0.0.1/x", "", "h/x"};
    // Sized once and never grown, because the callbacks keep references to its elements and a
    // reallocation would leave them dangling.
    std::vector<Test_result> results(urls.size());
    std::thread::id drained_on;
    for (size_t i = 0; i < urls.size(); ++i) {
        Test_result& result = results[i];
        service.request(urls[i], HTTP_method_type::GET, {{"a", "1"}},
                        [&result, &drained_on](int ok, unsigned status, const HTTP_header_map& headers,
                                               const std::vector<unsigned char>& body) {
                            drained_on = std::this_thread::get_id();
                            record(result)(ok, status, headers, body);
                        });
        // Even a URL that can be refused at once must not call back from inside request(), so
        // callers need not expect re-entry.
        EXPECT_EQ(result.calls, 0);
    }
    // The I/O job has not run yet: nothing to deliver.
    service.process_response();
    for (auto& result : results) EXPECT_EQ(result.calls, 0);
    ASSERT_TRUE(pump(service, [&] { return results.back().calls > 0; }));
    // Keeps draining for another 50 ms so that a second delivery would show up as a count of 2.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    pump(service, [&] { return std::chrono::steady_clock::now() > settle; });
    for (size_t i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(results[i].calls, 1) << urls[i];
        EXPECT_EQ(results[i].ok, 0);
        EXPECT_EQ(results[i].status, 0u);
        EXPECT_TRUE(results[i].headers.empty());
        EXPECT_EQ(results[i].body, "");
    }
    // A default-constructed id matches no running thread, so equality also proves that a callback
    // set it.
    EXPECT_EQ(drained_on, std::this_thread::get_id());
    EXPECT_EQ(zlt::test::log_text().find("127.0.0.1"), std::string::npos);
}

TEST(HTTP_service, results_come_in_the_order_the_requests_finished) {
    // The handler needs the server it belongs to, which does not exist yet while the lambda is
    // being built, so it goes through a pointer filled in afterwards.
    Test_http_server* self = nullptr;
    Test_http_server server([&self](const std::string& request) {
        if (request.find("/slow") == std::string::npos) return ok_reply("fast");
        // The slow answer starts only once the fast one is out and closed.
        for (int i = 0; i < 1000 && self->finished_count() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Reached after at most 1000 waits of 10 ms, about 10 s, so the handler cannot block
        // forever.
        return ok_reply("slow");
    });
    // Must be set before the first request, as the handler for /slow dereferences it.
    self = &server;
    HTTP_boost_asio service;
    ASSERT_TRUE(service.init());
    std::vector<std::string> order;
    // Both requests share this callback, so the order of the bodies in the vector is the order of
    // delivery.
    auto collect = [&order](int, unsigned, const HTTP_header_map&, const std::vector<unsigned char>& body) {
        order.emplace_back(body.begin(), body.end());
    };
    service.request(server.url("/slow"), HTTP_method_type::GET, {}, collect);
    // Only once the slow one is at the server, so that it surely started first.
    ASSERT_TRUE(pump(service, [&] { return server.requests().size() == 1; }));
    service.request(server.url("/fast"), HTTP_method_type::GET, {}, collect);
    ASSERT_TRUE(pump(service, [&] { return order.size() == 2; }));
    // The slow request started first but finished last, so delivery follows completion and not the
    // start.
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST(HTTP_service, seventeen_requests_in_flight_grow_the_pool_by_a_block) {
    std::atomic<int> arrived{0};
    Test_http_server server([&arrived](const std::string&) {
        // Every request waits until all of them are in flight.
        ++arrived;
        for (int i = 0; i < 1000 && arrived.load() < 17; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ok_reply("done");
    });
    HTTP_boost_asio service;
    ASSERT_TRUE(service.init());
    std::vector<Test_result> results(17);
    for (auto& result : results) service.request(server.url("/x"), HTTP_method_type::GET, {}, record(result));
    {
        std::lock_guard<zlt::system::Mutex> hold(service.pool_mutex);
        // Two blocks for 17 clients means that one block holds at most 16. This is read before
        // pumping, which shows that request() itself takes the client from the pool.
        EXPECT_EQ(service.client_pool.blocks.size(), 2u);
        EXPECT_EQ(service.client_pool.live_count(), 17u);
    }
    ASSERT_TRUE(pump(service, [&] {
        for (auto& result : results)
            if (result.calls == 0) return false;
        // Waiting for the callbacks alone is not enough, since the free list read below is settled
        // only when the clients are back too. The lock lasts for one evaluation, so the service
        // can use the pool between rounds.
        std::lock_guard<zlt::system::Mutex> hold(service.pool_mutex);
        return service.client_pool.live_count() == 0;
    }));
    // Exactly 17 arrivals also rules out a request being sent twice.
    EXPECT_EQ(arrived.load(), 17);
    for (auto& result : results) {
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.ok, 1);
        EXPECT_EQ(result.body, "done");
    }
    uint32_t freed_last;
    {
        std::lock_guard<zlt::system::Mutex> hold(service.pool_mutex);
        // The free list is used as a stack, so the entry at free_count - 1 is its top and should
        // be handed out next. The scope ends the lock before request() needs the pool.
        freed_last = service.client_pool.free_indices[static_cast<size_t>(service.client_pool.free_count - 1)];
    }
    Test_result next;
    service.request(server.url("/x"), HTTP_method_type::GET, {}, record(next));
    {
        std::lock_guard<zlt::system::Mutex> hold(service.pool_mutex);
        // The most recently freed slot is live again, so it was reused rather than a fresh one
        // taken.
        EXPECT_EQ(service.client_pool.infos[freed_last].live, 1);
        EXPECT_EQ(service.client_pool.live_count(), 1u);
        // The count stays at 2: blocks are kept when their clients are freed, and reuse adds none.
        EXPECT_EQ(service.client_pool.blocks.size(), 2u);
    }
    ASSERT_TRUE(pump(service, [&] { return next.calls > 0; }));
    EXPECT_EQ(next.ok, 1);
}

TEST(HTTP_service, a_callback_may_start_the_next_request) {
    Test_http_server server([](const std::string& request) {
        return ok_reply(request.find("/second") != std::string::npos ? "second" : "first");
    });
    HTTP_boost_asio service;
    ASSERT_TRUE(service.init());
    Test_result first, second;
    service.request(server.url("/first"), HTTP_method_type::GET, {},
                    [&](int ok, unsigned status, const HTTP_header_map& headers, const std::vector<unsigned char>& body) {
                        record(first)(ok, status, headers, body);
                        // Calls back into the service while it is delivering a result, so delivery
                        // has to tolerate new requests being added at that moment.
                        service.request(server.url("/second"), HTTP_method_type::GET, {}, record(second));
                        // The nested request must wait for a later drain instead of completing
                        // inside this callback.
                        EXPECT_EQ(second.calls, 0);
                    });
    ASSERT_TRUE(pump(service, [&] { return second.calls > 0; }));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.body, "second");
}

TEST(HTTP_service, stop_and_destruction_with_requests_in_flight_deliver_nothing) {
    zlt::test::Test_certificates certificates(zlt::test::work_dir() + "/certs");
    ASSERT_TRUE(certificates.ok);
    // The secure request can only get as far as the silent handler if its TLS handshake succeeds,
    // which needs a trusted certificate.
    certificates.trust();
    Test_reply silent;
    // No parts and no close: the request stays in flight until the client side gives up.
    silent.end = Test_reply::hang;
    Test_http_server plain([&](const std::string&) { return silent; });
    Test_http_server secure([&](const std::string&) { return silent; }, certificates.leaf, certificates.leaf_key);
    // The first pass calls stop() before destruction, the second leaves the shutdown to the
    // destructor alone.
    for (bool stop_first : {true, false}) {
        // Declared outside the service's scope so that a callback made during destruction would be
        // counted rather than write to a dead object.
        Test_result a, b;
        {
            HTTP_boost_asio service;
            ASSERT_TRUE(service.init());
            // The servers outlive both passes and keep their old requests, so arrival is measured
            // against these starting counts.
            size_t plain_seen = plain.requests().size(), secure_seen = secure.requests().size();
            service.request(plain.url("/x"), HTTP_method_type::GET, {}, record(a));
            service.request(secure.url("/x"), HTTP_method_type::POST, {{"k", "v"}}, record(b));
            // Waits until both servers hold a request; otherwise the shutdown might meet
            // connections that are still being set up.
            ASSERT_TRUE(pump(service, [&] {
                return plain.requests().size() > plain_seen && secure.requests().size() > secure_seen;
            }));
            if (stop_first) {
                service.stop();
                // Driving a stopped service must be harmless and still deliver nothing.
                service.step();
                service.process_response();
            }
        }
        // Checked after the scope has closed, so the destructor's behaviour is covered as well.
        EXPECT_EQ(a.calls, 0);
        EXPECT_EQ(b.calls, 0);
    }
}

TEST(HTTP_service, results_wait_for_the_drain_and_come_once) {
    Test_http_server server([](const std::string&) { return ok_reply("x"); });
    HTTP_boost_asio service;
    ASSERT_TRUE(service.init());
    Test_result result;
    service.request(server.url("/x"), HTTP_method_type::GET, {}, record(result));
    // Step only: the result is queued but not delivered.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        service.step();
        {
            // The queue may be touched by another thread, so it is inspected under its mutex; the
            // guard is released before the sleep and also on the break.
            std::lock_guard<zlt::system::Mutex> hold(service.result_mutex);
            if (!service.results.empty()) break;
        }
        // Ends the test after 20 s instead of looping forever if no result is queued.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result.calls, 0);
    service.process_response();
    // The second drain finds the queue already emptied, so the count below must stay at 1.
    service.process_response();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.ok, 1);
}
