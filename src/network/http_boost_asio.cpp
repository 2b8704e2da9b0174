/*
 * Sends HTTP and HTTPS requests through pooled clients and holds their results until the caller
 * collects them. request chooses the client by the URL's scheme, the client works on io_service,
 * and its completion reaches add_to_queue, whose entries process_response later runs on its
 * caller's thread. step has to be called again and again, because the I/O job ends whenever
 * io_service has no work left. init must come before step, as it gives the job its io_context and
 * stop flag.
 */
#include "network/http_boost_asio.h"

#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <memory>
#include <mutex>
#include <utility>

namespace zlt::network {

namespace {

// One finished request; shared, so that moving the queued call around never copies the body again.
struct Finished_request {
    HTTP_result_callback callback;
    int ok;
    unsigned int status;
    HTTP_header_map headers;
    std::vector<unsigned char> body;
};

// The settings are read under the pool lock because set_client_settings may
// run on another thread; the slot goes back under that lock as well.
template <class Client, class... Extra>
void start_client(system::Array_pool<Client>& pool, system::Mutex& pool_mutex,
                  const HTTP_client_settings& client_settings, boost::asio::io_context& io, const std::string& url,
                  HTTP_method_type::Enum method, const HTTP_param_map& params, const HTTP_completion& completion,
                  Extra&... extra) {
    typename system::Array_pool<Client>::Reference slot;
    HTTP_client_settings settings;
    {
        std::lock_guard<system::Mutex> hold(pool_mutex);
        slot = pool.new_item();
        settings = client_settings;
    }
    auto give_back = [&pool_mutex, slot] {
        std::lock_guard<system::Mutex> hold(pool_mutex);
        slot.release();
    };
    // The lock is already dropped, so preparing a request does not hold up the I/O thread when it
    // gives another slot back.
    slot->init(io, url, method, params, give_back, completion, settings, extra...);
}

}  // namespace

int HTTP_boost_asio::Worker_job_io::on_execute(Worker_thread& thread) {
    (void)thread;
    if (io_service == nullptr) return 0;
    // A run that ended for lack of work leaves the io_context stopped, and without this the next
    // run would return at once.
    io_service->restart();
    // Checked after the restart: a stop that comes later still ends this run.
    if (stopped != nullptr && stopped->load() != 0) return 0;
    io_service->run();
    return 0;
}

int HTTP_boost_asio::Worker_job_io::on_end() { return 0; }

HTTP_boost_asio::HTTP_boost_asio() : client_pool(16), client_ssl_pool(16) {}

HTTP_boost_asio::~HTTP_boost_asio() {
    // Comes before worker.fin, since the worker may sit inside run until the context is stopped.
    // Results still queued are dropped below without calling their callbacks.
    stop();
    worker.fin();
    std::lock_guard<system::Mutex> hold(result_mutex);
    results.clear();
}

bool HTTP_boost_asio::init() {
    stopped.store(0);
    if (!worker.init(0, 1024)) return false;
    io_job.io_service = &io_service;
    io_job.stopped = &stopped;
    return true;
}

void HTTP_boost_asio::step() {
    worker.poll();
    if (worker.is_idle()) worker.add_job_to_queue(&io_job);
}

void HTTP_boost_asio::request(const std::string& url, HTTP_method_type::Enum method, const HTTP_param_map& params,
                              const HTTP_result_callback& callback) {
    using namespace boost::placeholders;
    bool plain = url.compare(0, 7, "http://") == 0;
    bool secure = !plain && url.compare(0, 8, "https://") == 0;
    if (!plain && !secure) {
        // Posted rather than queued here, so that a URL with another scheme also fails from the
        // I/O thread; its callback gets ok 0 and status 0 in process_response.
        boost::asio::post(io_service, [this, callback] {
            HTTP_header_map no_headers;
            std::vector<unsigned char> no_body;
            add_to_queue(callback, 0, 0u, no_headers, no_body);
        });
        return;
    }
    HTTP_completion completion = boost::bind(&HTTP_boost_asio::add_to_queue, this, callback, _1, _2, _3, _4);
    if (plain)
        start_client(client_pool, pool_mutex, client_settings, io_service, url, method, params, completion);
    else
        start_client(client_ssl_pool, pool_mutex, client_settings, io_service, url, method, params, completion,
                     tls);
}

void HTTP_boost_asio::add_to_queue(const HTTP_result_callback& callback, int ok, unsigned int status,
                                   HTTP_header_map& headers, std::vector<unsigned char>& body) {
    if (!callback) return;
    auto finished = std::make_shared<Finished_request>(
        Finished_request{callback, ok, status, std::move(headers), std::move(body)});
    std::lock_guard<system::Mutex> hold(result_mutex);
    results.push_back([finished] { finished->callback(finished->ok, finished->status, finished->headers, finished->body); });
}

// The lock stays held while callbacks run, so the I/O thread waits in add_to_queue until the queue
// is drained.
void HTTP_boost_asio::process_response() {
    std::lock_guard<system::Mutex> hold(result_mutex);
    while (!results.empty()) {
        // Taken out first: a callback that drains again must not see it twice.
        boost::function<void()> result = std::move(results.front());
        results.pop_front();
        result();
    }
}

void HTTP_boost_asio::stop() {
    // The flag goes first: with the order reversed, on_execute could restart the context after its
    // stop, still read 0 and run on.
    stopped.store(1);
    io_service.stop();
}

// Requests already started keep the copy they took; the new settings count from the next request
// on.
void HTTP_boost_asio::set_client_settings(const HTTP_client_settings& settings) {
    std::lock_guard<system::Mutex> hold(pool_mutex);
    client_settings = settings;
}

HTTP_client_settings HTTP_boost_asio::get_client_settings() {
    std::lock_guard<system::Mutex> hold(pool_mutex);
    return client_settings;
}

}  // namespace zlt::network
