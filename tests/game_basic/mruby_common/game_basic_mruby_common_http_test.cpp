// ZoltaCommonHttp#request against a scripted service on 127.0.0.1: what is
// sent, what the block gets, the table of pending blocks, and where and
// when the blocks run.
#include <mruby.h>
#include <mruby/class.h>

#include <mutex>
#include <thread>

#include "game_basic/mruby_common/start_menu_fixture.h"

namespace zlt::test {
namespace {

class Http_test : public Start_menu_fixture {
protected:
    bool no_id_in_use() {
        system::Unique_id_generator& ids = State::of(host)->id_generator;
        std::lock_guard<system::Mutex> hold(ids.mutex);
        return ids.used.empty();
    }
};

TEST_F(Http_test, what_is_sent_and_what_the_block_gets) {
    answer("/echo", std::string("HTTP/1.0 201 Created\r\nX-Zolta: yes\r\nContent-Length: 5\r\n\r\nab") + '\0' + "cd");
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        // Any method but :post is a GET; keys and values go as text, sorted by key.
        {"request(URL, :put, {:user_id => 12})", "GET /echo?user%5Fid=12 HTTP/1.0"},
        {"request(URL, :get, {'b' => 'x y', :a => :s})", "GET /echo?a=s&b=x%20y HTTP/1.0"},
        {"request(URL, 'post', {:k => 1})", "POST /echo HTTP/1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t sent = request_lines().size();
        ASSERT_TRUE(run("$got = nil; URL = '" + server.url("/echo") + "'\n$game.zlt_http." + c.call +
                        " { |r| $got = [r.success, r.status, r.headers['X-Zolta'], r.body] }"));
        ASSERT_TRUE(wait_true("$got != nil")) << log_text();
        ASSERT_GT(request_lines().size(), sent);
        EXPECT_EQ(request_lines()[sent], c.line);
        // The body stops at its NUL byte.
        EXPECT_EQ(query("$got"), "[true, 201, \"yes\", \"ab\"]");
    }
    // The POST carries its parameters in the body.
    EXPECT_NE(server.requests().back().find("\r\n\r\nk=1"), std::string::npos) << server.requests().back();
}

TEST_F(Http_test, nothing_is_sent_without_a_block_url_or_parameters) {
    answer("/echo", http_ok("{}"));
    EXPECT_EQ(query("$h = $game.zlt_http; [$h.request('" + server.url("/echo") +
                    "', :get, {}).equal?($h), $h.request(nil, :get, {}) { }.equal?($h), "
                    "$h.request('" + server.url("/echo") + "', :get, nil) { }.equal?($h)]"),
              "[true, true, true]");
    frames(30);
    EXPECT_TRUE(request_lines().empty());
    EXPECT_EQ(query("ZoltaCommonTable[:http_table]"), "{}");
    EXPECT_EQ(query("$h.request(1, :get, {}) { }").rfind("raised TypeError", 0), 0u);
    EXPECT_EQ(query("$h.request('x', :get) { }").rfind("raised ArgumentError", 0), 0u);
}

TEST_F(Http_test, pending_blocks_have_distinct_ids_and_leave_the_table) {
    // The service answers only once both requests are in.
    answer("/slow", http_ok("x"));
    ASSERT_TRUE(run("$h = $game.zlt_http; $n = 0\n"
                    "2.times { $h.request('" + server.url("/slow") + "', :get, {}) { |r| $n += 1 } }"));
    EXPECT_EQ(query("t = ZoltaCommonTable[:http_table]; [t.size, t.keys.uniq.size, t.values.all? { |b| b.is_a?(Proc) }]"),
              "[2, 2, true]");
    ASSERT_TRUE(wait_true("$n == 2"));
    EXPECT_EQ(query("ZoltaCommonTable[:http_table]"), "{}");
    // The ids are released: the generator holds none of them.
    EXPECT_TRUE(no_id_in_use());
}

TEST_F(Http_test, a_refused_host_reaches_the_block_as_a_failure) {
    {
        std::lock_guard<system::Mutex> hold(http->mutex);
        http->domain_check_enabled = 1;
    }
    ASSERT_TRUE(run("$got = nil; $game.zlt_http.request('" + server.url("/echo") +
                    "', :get, {}) { |r| $got = [r.success, r.status, r.body] }"));
    ASSERT_TRUE(wait_true("$got != nil"));
    EXPECT_EQ(query("$got"), "[false, 0, \"not allowed domain.\"]");
    EXPECT_TRUE(request_lines().empty());
    EXPECT_EQ(query("ZoltaCommonTable[:http_table]"), "{}");
}

TEST_F(Http_test, a_raising_block_is_reported_once_and_harms_no_waiting_script) {
    answer("/echo", http_ok("{}"));
    // Sent, then a script waits before any frame: the answer is delivered
    // inside the frames that wait_time runs, and its raise must not unwind
    // into that script.
    host->add_code("request.rb", "$game.zlt_http.request('" + server.url("/echo") +
                                     "', :get, {}) { |r| raise 'boom in the block' }");
    host->run_code("request.rb");
    host->add_code("waiting.rb", "$w = :waiting; ZoltaCommon.wait_time(300); $w = :done");
    host->run_code("waiting.rb");
    // Frames without time passing on the root scene's clock, until the
    // answer has come: the wait is still on when the block raises.
    ASSERT_TRUE(wait_for([&] {
        root->step();
        return log_text().find("boom in the block") != std::string::npos;
    }));
    ASSERT_TRUE(wait_true("$w == :done"));
    const std::string log = log_text();
    size_t reports = 0;
    for (size_t at = log.find("boom in the block"); at != std::string::npos; at = log.find("boom in the block", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log;
    EXPECT_EQ(query("ZoltaCommonTable[:http_table]"), "{}");
    EXPECT_TRUE(no_id_in_use());
}

// Where the block runs.
std::mutex thread_lock;
std::thread::id block_thread;

mrb_value record_thread(mrb_state*, mrb_value self) {
    std::lock_guard<std::mutex> hold(thread_lock);
    block_thread = std::this_thread::get_id();
    return self;
}

TEST_F(Http_test, an_answer_drained_while_loading_runs_on_the_script_worker) {
    auto worker = std::make_shared<std::thread::id>();
    host->add_callback([this, worker] {
        *worker = std::this_thread::get_id();
        mrb_define_method(host->get_mrb(), host->get_mrb()->object_class, "zlt_record_thread", record_thread,
                          MRB_ARGS_NONE());
    });
    ASSERT_TRUE(drain());
    // The service holds its answer to "/held" until the loading phase is on.
    ASSERT_TRUE(run("$got = nil; $game.zlt_http.request('" + server.url("/held") +
                    "', :get, {}) { |r| zlt_record_thread; $got = r.body }"));
    // A loading phase: the worker is held, so the frame step only runs
    // loading_step, which drains the HTTP results on this thread; the
    // script worker, its last frame handed over, waits for the next.
    Gate_job gate;
    root->get_worker().add_job_to_queue(&gate);
    root->start_loading_phase();
    frames(20);
    holding.store(false);
    // Loading frames are quick: the wait is by time.
    const bool delivered = wait_for([this] {
        frame();
        std::lock_guard<system::Mutex> hold(http->mutex);
        return http->kept_responses.empty();
    });
    frames(20);
    {
        std::lock_guard<std::mutex> hold(thread_lock);
        EXPECT_EQ(block_thread, std::thread::id()) << "the block ran while loading";
    }
    gate.open.store(1);
    // The worker lets go of the gate before it goes out of scope.
    ASSERT_TRUE(wait_for([&] {
        frame();
        return gate.ended.load() != 0;
    }));
    ASSERT_TRUE(delivered);
    ASSERT_TRUE(wait_true("$got == 'held'"));
    std::lock_guard<std::mutex> hold(thread_lock);
    EXPECT_EQ(block_thread, *worker);
    EXPECT_NE(block_thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace zlt::test
