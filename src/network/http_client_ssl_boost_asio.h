#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <memory>
#include <string>

#include "network/http_client_base.h"

namespace zlt::network {

// One HTTP/1.1 request over verified TLS; the whole response is read until
// the server's close notification, then parsed (chunked bodies decoded).
class HTTP_client_ssl_boost_asio : public HTTP_client_base {
public:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    HTTP_client_ssl_boost_asio() = default;
    ~HTTP_client_ssl_boost_asio() override;

    // Resolves the host on the calling thread, sets up TLS and hands the
    // request to the I/O thread; the one result arrives through callback.
    // Always true.
    bool init(boost::asio::io_context& io, const std::string& url, HTTP_method_type::Enum method,
              const HTTP_param_map& params, const Give_back& give_back, const HTTP_result_callback& callback,
              const HTTP_client_settings& settings = HTTP_client_settings());

    void handle_connect(const boost::system::error_code& error);
    void handle_handshake(const boost::system::error_code& error);
    void handle_write_request(const boost::system::error_code& error);
    void handle_read_all(const boost::system::error_code& error, size_t bytes);

    std::shared_ptr<boost::asio::ip::tcp::resolver> resolver;
    std::shared_ptr<boost::asio::ssl::context> context;
    std::shared_ptr<Stream> stream;

protected:
    void start() override;
    void close_connection() override;
    void release_connection() override;

private:
    void read_more();
    void parse_response();

    boost::asio::ip::tcp::resolver::results_type endpoints;
    // Offset of the body in response_buffer once the blank line has arrived.
    size_t body_offset = 0;
    size_t searched = 0;
};

}  // namespace zlt::network
