#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "network/http_client_base.h"

namespace zlt::network {

// One HTTP/1.0 request over plain TCP, read until the server closes; a
// chunked answer is decoded as the TLS client decodes it.
class HTTP_client_boost_asio : public HTTP_client_base {
public:
    HTTP_client_boost_asio() = default;
    ~HTTP_client_boost_asio() override;

    // Builds the request and hands it to the I/O thread; the one result
    // arrives through callback. Always true.
    bool init(boost::asio::io_context& io, const std::string& url, HTTP_method_type::Enum method,
              const HTTP_param_map& params, const Give_back& give_back, const HTTP_completion& callback,
              const HTTP_client_settings& settings = HTTP_client_settings());

    void handle_resolve(const boost::system::error_code& error,
                        const boost::asio::ip::tcp::resolver::results_type& results);
    void handle_connect(const boost::system::error_code& error, size_t next);
    void handle_write_request(const boost::system::error_code& error);
    void handle_read_status_line(const boost::system::error_code& error);
    void handle_read_headers(const boost::system::error_code& error);
    void handle_read_content(const boost::system::error_code& error, size_t bytes);

    std::shared_ptr<boost::asio::ip::tcp::resolver> resolver;
    std::shared_ptr<boost::asio::ip::tcp::socket> socket;

protected:
    void start() override;
    void close_connection() override;
    void release_connection() override;

private:
    void connect_to(size_t index);
    void read_content();

    boost::asio::ip::tcp::resolver::results_type endpoints;
};

}  // namespace zlt::network
