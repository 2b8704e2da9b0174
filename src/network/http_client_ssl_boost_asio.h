#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <memory>
#include <string>

#include "network/http_client_base.h"
#include "network/http_tls_context.h"

namespace zlt::network {

// One HTTP/1.1 request over verified TLS; the whole response is read until
// the server's close notification, then reported (chunked bodies decoded).
// The body is read in place once the header block has come.
class HTTP_client_ssl_boost_asio : public HTTP_client_base {
public:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    HTTP_client_ssl_boost_asio() = default;
    ~HTTP_client_ssl_boost_asio() override;

    // Resolves the host on the calling thread, sets up TLS with the shared
    // context and hands the request to the I/O thread; the one result
    // arrives through callback. Always true.
    bool init(boost::asio::io_context& io, const std::string& url, HTTP_method_type::Enum method,
              const HTTP_param_map& params, const Give_back& give_back, const HTTP_completion& callback,
              const HTTP_client_settings& settings, HTTP_tls_context& tls);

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
    // At the blank line: parses the header block, the rest starts the body.
    void take_header_block();
    void parse_response();
    void finish_response();

    boost::asio::ip::tcp::resolver::results_type endpoints;
    // Host and port: the key of the server's TLS session.
    std::string session_key;
    // Whether the header block has come, and whether its status line was one.
    bool in_body = false;
    bool status_line_ok = false;
    size_t searched = 0;
};

}  // namespace zlt::network
