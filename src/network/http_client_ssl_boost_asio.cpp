/*
 * Runs one HTTP request over TLS. Lookup and TLS set-up happen inside init on the caller's thread;
 * connect, handshake, write and reads follow as a chain of handlers. One loop of read_more and
 * handle_read_all serves both halves of the response: bytes gather in response_buffer until the
 * blank line, then in_body turns the reads to the body's own room. A bad status line is only
 * remembered on the way, and finish_response makes it a failure once the server has closed.
 */
#include "network/http_client_ssl_boost_asio.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <exception>
#include <istream>

namespace zlt::network {

HTTP_client_ssl_boost_asio::~HTTP_client_ssl_boost_asio() { close_connection(); }

bool HTTP_client_ssl_boost_asio::init(boost::asio::io_context& io, const std::string& url,
                                      HTTP_method_type::Enum method, const HTTP_param_map& params,
                                      const Give_back& give_back, const HTTP_completion& callback,
                                      const HTTP_client_settings& settings, HTTP_tls_context& tls) {
    prepare(io, url, method, params, "443", "HTTP/1.1", give_back, callback, settings);
    // Nothing of the response counts before all of it has come.
    report_partial = false;
    in_body = false;
    status_line_ok = false;
    searched = 0;
    // Failures in this block, returned or thrown, go through post_failure and still give true, so
    // the caller has no second way of failing to handle.
    try {
        boost::system::error_code error;
        resolver = std::make_shared<boost::asio::ip::tcp::resolver>(io);
        endpoints = resolver->resolve(host, port, error);
        if (error) {
            post_failure(io, error.message());
            return true;
        }
        std::string message;
        context = tls.context(message);
        if (!context) {
            post_failure(io, message);
            return true;
        }
        stream = std::make_shared<Stream>(io, *context);
        // tls.prepare stores the address of this string in the stream, and it is read again
        // whenever the server hands out a session. It must therefore be a member and stay
        // unchanged while the stream lives.
        session_key = host + ":" + port;
        if (!tls.prepare(*stream, host, &session_key, message)) {
            post_failure(io, message);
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
    // async_connect tries the endpoints in turn until one accepts, so an error in the handler
    // means that none did. Only the TCP layer is connected here; TLS begins with the handshake.
    boost::asio::async_connect(stream->lowest_layer(), endpoints,
                               counted([this](const boost::system::error_code& error,
                                              const boost::asio::ip::tcp::endpoint&) { handle_connect(error); }));
}

void HTTP_client_ssl_boost_asio::handle_connect(const boost::system::error_code& error) {
    if (!went_on(error, "Connect failed: ")) return;
    no_delay(stream->lowest_layer());
    stream->async_handshake(boost::asio::ssl::stream_base::client,
                            counted([this](const boost::system::error_code& error) { handle_handshake(error); }));
}

void HTTP_client_ssl_boost_asio::handle_handshake(const boost::system::error_code& error) {
    if (!went_on(error, "Handshake failed: ")) return;
    // The request leaves only after the handshake succeeded, and with it the certificate check set
    // by tls.prepare.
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
    if (in_body) {
        stream->async_read_some(body_room(65536),
                                counted([this](const boost::system::error_code& error, size_t bytes) {
                                    handle_read_all(error, bytes);
                                }));
        return;
    }
    // The header block is bounded by the limit too (the buffer's size).
    size_t room = std::min<size_t>(16384, response_buffer->max_size() - response_buffer->size());
    // prepare throws when the buffer would grow past max_size, which the smaller of the two sizes
    // prevents: with 10000 bytes left, 10000 are asked for and not 16384.
    stream->async_read_some(response_buffer->prepare(room),
                            counted([this](const boost::system::error_code& error, size_t bytes) {
                                handle_read_all(error, bytes);
                            }));
}

void HTTP_client_ssl_boost_asio::handle_read_all(const boost::system::error_code& error, size_t bytes) {
    progress();
    if (in_body)
        body_received(bytes);
    else
        response_buffer->commit(bytes);
    // A TLS stream gives eof for the server's close notification. A connection cut without it
    // brings a different error and fails below, so a truncated response is not taken for a whole
    // one.
    if (error == boost::asio::error::eof) {
        // The server closed with its notification: the session stays good
        // for a later connection, which OpenSSL would otherwise refuse for a
        // connection that ends without one of ours. None is sent.
        SSL_set_shutdown(stream->native_handle(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
        finish_response();
        return;
    }
    if (error) {
        fail(error.message());
        return;
    }
    if (!in_body) {
        const char* data = static_cast<const char*>(response_buffer->data().data());
        size_t size = response_buffer->size();
        // The blank line may be split between two reads, so the search steps back three bytes. If
        // the first 100 bytes end in "\r\n\r", the next search starts at 97 and finds it once the
        // "\n" has come.
        size_t from = searched > 3 ? searched - 3 : 0;
        const void* found = memmem(data + from, size - from, "\r\n\r\n", 4);
        searched = size;
        if (found != nullptr) take_header_block();
    }
    // in_body is looked at again because take_header_block may just have set it and dropped
    // response_buffer.
    size_t held = in_body ? body_size() : response_buffer->size();
    if (!within_limit(held)) return;
    read_more();
}

// After a bad status line the remaining bytes still go into body, and reading goes on until the
// close, where finish_response discards them.
void HTTP_client_ssl_boost_asio::take_header_block() {
    std::istream in(response_buffer.get());
    status_line_ok = parse_status_line(in);
    if (status_line_ok) {
        read_header_block(in);
        reserve_body();
    }
    // Whatever followed the blank line is the start of the body.
    const char* data = static_cast<const char*>(response_buffer->data().data());
    size_t rest = response_buffer->size();
    body.insert(body.end(), data, data + rest);
    response_buffer.reset();
    start_body_in_place();
    // From here on this flag keeps the read loop away from response_buffer, which no longer
    // exists.
    in_body = true;
}

void HTTP_client_ssl_boost_asio::finish_response() {
    report_partial = true;
    end_body_in_place();
    // The server closed before any blank line came, so the response is parsed from what the buffer
    // holds.
    if (!in_body) {
        parse_response();
        return;
    }
    if (!status_line_ok) {
        status = 0;
        headers.clear();
        body.clear();
        fail("Invalid response");
        return;
    }
    if (body_complete()) report(1);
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
    // Closes the TCP socket beneath the stream without a TLS shutdown, so nothing has to be waited
    // for.
    if (stream) stream->lowest_layer().close(ignored);
}

void HTTP_client_ssl_boost_asio::release_connection() {
    // The stream goes first, because it holds the address of session_key.
    stream.reset();
    context.reset();
    session_key.clear();
    resolver.reset();
    endpoints = boost::asio::ip::tcp::resolver::results_type();
}

}  // namespace zlt::network
