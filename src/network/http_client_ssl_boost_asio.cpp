#include "network/http_client_ssl_boost_asio.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <exception>
#include <istream>
#include <openssl/ssl.h>

namespace zlt::network {

HTTP_client_ssl_boost_asio::~HTTP_client_ssl_boost_asio() { close_connection(); }

bool HTTP_client_ssl_boost_asio::init(boost::asio::io_context& io, const std::string& url,
                                      HTTP_method_type::Enum method, const HTTP_param_map& params,
                                      const Give_back& give_back, const HTTP_result_callback& callback,
                                      const HTTP_client_settings& settings) {
    prepare(io, url, method, params, "443", "HTTP/1.1", give_back, callback, settings);
    // The whole response waits here; the limit is checked as it grows.
    response_buffer = std::make_shared<boost::asio::streambuf>();
    body_offset = 0;
    searched = 0;
    try {
        boost::system::error_code error;
        resolver = std::make_shared<boost::asio::ip::tcp::resolver>(io);
        endpoints = resolver->resolve(host, port, error);
        if (error) {
            post_failure(io, error.message());
            return true;
        }
        context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::sslv23_client);
        context->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                             boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_compression);
        context->set_default_verify_paths(error);
        if (error) {
            post_failure(io, error.message());
            return true;
        }
        stream = std::make_shared<Stream>(io, *context);
        stream->set_verify_mode(boost::asio::ssl::verify_peer);
        stream->set_verify_callback(boost::asio::ssl::host_name_verification(host));
        // Server name indication carries DNS names only, never an address.
        boost::asio::ip::make_address(host, error);
        if (error && SSL_set_tlsext_host_name(stream->native_handle(), host.c_str()) != 1) {
            post_failure(io, "Server name indication failed");
            return true;
        }
    } catch (const std::exception& exception) {
        post_failure(io, exception.what());
        return true;
    }
    post_start(io);
    return true;
}

void HTTP_client_ssl_boost_asio::start() {
    boost::asio::async_connect(stream->lowest_layer(), endpoints,
                               counted([this](const boost::system::error_code& error,
                                              const boost::asio::ip::tcp::endpoint&) { handle_connect(error); }));
}

void HTTP_client_ssl_boost_asio::handle_connect(const boost::system::error_code& error) {
    if (!went_on(error, "Connect failed: ")) return;
    stream->async_handshake(boost::asio::ssl::stream_base::client,
                            counted([this](const boost::system::error_code& error) { handle_handshake(error); }));
}

void HTTP_client_ssl_boost_asio::handle_handshake(const boost::system::error_code& error) {
    if (!went_on(error, "Handshake failed: ")) return;
    boost::asio::async_write(*stream, boost::asio::buffer(request_text),
                             counted([this](const boost::system::error_code& error, size_t) {
                                 handle_write_request(error);
                             }));
}

void HTTP_client_ssl_boost_asio::handle_write_request(const boost::system::error_code& error) {
    if (!went_on(error)) return;
    read_more();
}

void HTTP_client_ssl_boost_asio::read_more() {
    stream->async_read_some(response_buffer->prepare(65536),
                            counted([this](const boost::system::error_code& error, size_t bytes) {
                                handle_read_all(error, bytes);
                            }));
}

void HTTP_client_ssl_boost_asio::handle_read_all(const boost::system::error_code& error, size_t bytes) {
    progress();
    response_buffer->commit(bytes);
    if (error == boost::asio::error::eof) {
        parse_response();
        return;
    }
    if (error) {
        fail(error.message());
        return;
    }
    const char* data = static_cast<const char*>(response_buffer->data().data());
    size_t size = response_buffer->size();
    if (body_offset == 0) {
        size_t from = searched > 3 ? searched - 3 : 0;
        const void* found = memmem(data + from, size - from, "\r\n\r\n", 4);
        if (found != nullptr) body_offset = static_cast<size_t>(static_cast<const char*>(found) - data) + 4;
        searched = size;
    }
    if (!within_limit(body_offset == 0 ? size : size - body_offset)) return;
    read_more();
}

void HTTP_client_ssl_boost_asio::parse_response() {
    std::istream in(response_buffer.get());
    if (!read_status_line(in)) return;
    read_header_block(in);
    const char* data = static_cast<const char*>(response_buffer->data().data());
    size_t size = response_buffer->size();
    body.assign(data, data + size);
    if (body_complete()) report(1);
}

void HTTP_client_ssl_boost_asio::close_connection() {
    boost::system::error_code ignored;
    if (stream) stream->lowest_layer().close(ignored);
}

void HTTP_client_ssl_boost_asio::release_connection() {
    stream.reset();
    context.reset();
    resolver.reset();
    endpoints = boost::asio::ip::tcp::resolver::results_type();
}

}  // namespace zlt::network
