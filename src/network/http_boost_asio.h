#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/function.hpp>
#include <deque>
#include <string>

#include "network/http_client_boost_asio.h"
#include "network/http_client_settings.h"
#include "network/http_client_ssl_boost_asio.h"
#include "network/http_method_type.h"
#include "network/http_result_callback.h"
#include "network/http_service.h"
#include "network/http_tls_context.h"
#include "system/array_pool.h"
#include "system/mutex.h"
#include "system/worker_channel_template.h"
#include "system/worker_job_base_template.h"

namespace zlt::network {

// The HTTP service over Boost.Asio: every socket operation runs on one I/O
// worker thread; each request's callback runs exactly once, inside
// process_response, unless the service stopped first.
// Lock order: result_mutex, then the caller's own locks, then pool_mutex.
class HTTP_boost_asio : public HTTP_service {
public:
    // Runs the I/O service until it has nothing left to do.
    class Worker_job_io : public system::Worker_job_base {
    public:
        int on_execute(Worker_thread& thread) override;
        int on_end() override;

        boost::asio::io_context* io_service = nullptr;
        const std::atomic<int32_t>* stopped = nullptr;
    };

    HTTP_boost_asio();
    ~HTTP_boost_asio() override;
    HTTP_boost_asio(const HTTP_boost_asio&) = delete;
    HTTP_boost_asio& operator=(const HTTP_boost_asio&) = delete;

    // Starts the I/O worker; false when its thread cannot be started.
    bool init() override;
    // Polls the worker and queues the I/O job again when the worker is idle.
    void step() override;
    void request(const std::string& url, HTTP_method_type::Enum method, const HTTP_param_map& params,
                 const HTTP_result_callback& callback) override;
    // I/O thread: queues one result, which takes the client's headers and
    // body over: the client's own are empty afterwards.
    void add_to_queue(const HTTP_result_callback& callback, int ok, unsigned int status, HTTP_header_map& headers,
                      std::vector<unsigned char>& body);
    // Runs every queued result, oldest first, under result_mutex.
    void process_response() override;
    // Stops the I/O service for good: requests in flight give no result.
    void stop() override;

    void set_client_settings(const HTTP_client_settings& settings) override;
    HTTP_client_settings get_client_settings() override;

    boost::asio::io_context io_service;
    system::Worker_channel worker;
    Worker_job_io io_job;
    system::Array_pool<HTTP_client_boost_asio> client_pool;
    system::Array_pool<HTTP_client_ssl_boost_asio> client_ssl_pool;
    system::Mutex pool_mutex;
    system::Mutex result_mutex;
    std::deque<boost::function<void()>> results;
    // The TLS context and sessions every TLS request shares.
    HTTP_tls_context tls;

private:
    std::atomic<int32_t> stopped{0};
    HTTP_client_settings client_settings;
};

}  // namespace zlt::network
