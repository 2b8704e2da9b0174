/*
 * Runs one HTTP request over a plain TCP socket as a chain of asynchronous steps in which each
 * handler starts the next: lookup, connect, write, status line, header block, body. The response
 * passes through response_buffer until the header block is parsed; what is left there then moves
 * into body, and later reads go straight into the room that body_room gives. The server's close
 * ends the reading, not a length. Handlers capture this, so the object must outlive any operation
 * still pending.
 */
#include "network/http_client_boost_asio.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <istream>
#include <iterator>
#include <utility>
#include <vector>

namespace zlt::network {

namespace {

// The header block ends at an empty line; right after the status line that
// is a bare "\r\n" (a response without header fields).
using Buffer_iterator = boost::asio::buffers_iterator<boost::asio::streambuf::const_buffers_type>;
// A match condition for async_read_until: the flag tells whether the end was found, the iterator
// where the bytes after it begin. For "A: b\r\n\r\n" the search stops at offset 4 and the result
// is offset 8.
std::pair<Buffer_iterator, bool> header_block_end(Buffer_iterator begin, Buffer_iterator end) {
    if (end - begin >= 2 && begin[0] == '\r' && begin[1] == '\n') return {begin + 2, true};
    static const char blank_line[] = "\r\n\r\n";
    Buffer_iterator found = std::search(begin, end, blank_line, blank_line + 4);
    if (found != end) return {found + 4, true};
    // Searching again from the start keeps the bare "\r\n" test at the start.
    return {begin, false};
}

// async_read_until may take in more than it was asked to find, so bytes behind the header block
// are already the start of the body. They are appended, and the buffer is left empty.
void move_to_body(boost::asio::streambuf& buffer, std::vector<unsigned char>& body) {
    auto data = buffer.data();
    body.insert(body.end(), boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
    buffer.consume(buffer.size());
}

}  // namespace

HTTP_client_boost_asio::~HTTP_client_boost_asio() { close_connection(); }

bool HTTP_client_boost_asio::init(boost::asio::io_context& io, const std::string& url, HTTP_method_type::Enum method,
                                  const HTTP_param_map& params, const Give_back& give_back,
                                  const HTTP_completion& callback, const HTTP_client_settings& settings) {
    prepare(io, url, method, params, "80", "HTTP/1.0", give_back, callback, settings);
    resolver = std::make_shared<boost::asio::ip::tcp::resolver>(io);
    socket = std::make_shared<boost::asio::ip::tcp::socket>(io);
    post_start(io);
    return true;
}

void HTTP_client_boost_asio::start() {
    // An address with a port number needs no lookup, and so no hop to the
    // resolver's own thread and back.
    boost::system::error_code not_address;
    boost::asio::ip::address address = boost::asio::ip::make_address(host, not_address);
    // Five digits at most keep std::stoul from overflowing, and the digit test keeps it from
    // throwing. "65536" passes both and is stopped by the range test, so it goes to the resolver
    // like a service name.
    if (!not_address && !port.empty() && port.size() <= 5 &&
        port.find_first_not_of("0123456789") == std::string::npos && std::stoul(port) <= 65535) {
        boost::asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(std::stoul(port)));
        // Called directly with a success code, so the single ready-made endpoint takes the same
        // path as the results of a lookup.
        handle_resolve(boost::system::error_code(),
                       boost::asio::ip::tcp::resolver::results_type::create(endpoint, host, port));
        return;
    }
    resolver->async_resolve(
        host, port,
        counted([this](const boost::system::error_code& error,
                       const boost::asio::ip::tcp::resolver::results_type& results) { handle_resolve(error, results); }));
}

void HTTP_client_boost_asio::handle_resolve(const boost::system::error_code& error,
                                            const boost::asio::ip::tcp::resolver::results_type& results) {
    if (!went_on(error)) return;
    if (results.empty()) {
        fail("Host not found");
        return;
    }
    // Kept in a member because results is only lent to this handler, while later connect attempts
    // still pick from the list by index.
    endpoints = results;
    connect_to(0);
}

// index must lie inside endpoints: handle_resolve rules out an empty list before it passes 0, and
// handle_connect checks next against the size.
void HTTP_client_boost_asio::connect_to(size_t index) {
    auto endpoint = std::next(endpoints.begin(), static_cast<std::ptrdiff_t>(index))->endpoint();
    socket->async_connect(endpoint, counted([this, index](const boost::system::error_code& error) {
                              handle_connect(error, index + 1);
                          }));
}

// next is the index to try after the attempt that just ended. With two endpoints, a failure of the
// first arrives with next 1 and leads to connect_to(1); a failure of the second arrives with next
// 2 and ends the request with that last error.
void HTTP_client_boost_asio::handle_connect(const boost::system::error_code& error, size_t next) {
    progress();
    if (!error) {
        no_delay(*socket);
        // The buffer only refers to request_text, so the string must stay unchanged until the
        // write handler has run.
        boost::asio::async_write(*socket, boost::asio::buffer(request_text),
                                 counted([this](const boost::system::error_code& error, size_t) {
                                     handle_write_request(error);
                                 }));
        return;
    }
    if (next >= endpoints.size()) {
        fail(error.message());
        return;
    }
    // The failed socket is closed before it is used again: async_connect opens a closed socket for
    // the protocol of the new endpoint, so an IPv4 address can follow an IPv6 one.
    boost::system::error_code close_error;
    socket->close(close_error);
    if (close_error) {
        fail(close_error.message());
        return;
    }
    connect_to(next);
}

void HTTP_client_boost_asio::handle_write_request(const boost::system::error_code& error) {
    if (!went_on(error)) return;
    boost::asio::async_read_until(*socket, *response_buffer, "\r\n",
                                  counted([this](const boost::system::error_code& error, size_t) {
                                      handle_read_status_line(error);
                                  }));
}

void HTTP_client_boost_asio::handle_read_status_line(const boost::system::error_code& error) {
    if (!went_on(error)) return;
    std::istream in(response_buffer.get());
    if (!read_status_line(in)) return;
    boost::asio::async_read_until(*socket, *response_buffer, &header_block_end,
                                  counted([this](const boost::system::error_code& error, size_t) {
                                      handle_read_headers(error);
                                  }));
}

void HTTP_client_boost_asio::handle_read_headers(const boost::system::error_code& error) {
    if (!went_on(error)) return;
    std::istream in(response_buffer.get());
    // The header block has to be taken out first, since move_to_body treats everything still in
    // the buffer as body.
    read_header_block(in);
    reserve_body();
    move_to_body(*response_buffer, body);
    response_buffer.reset();
    start_body_in_place();
    // The bytes that came along with the headers count against the limit before any further read
    // is started.
    if (!within_limit(body_size())) return;
    read_content();
}

void HTTP_client_boost_asio::read_content() {
    boost::asio::mutable_buffer room = body_room(65536);
    socket->async_read_some(room, counted([this](const boost::system::error_code& error, size_t bytes) {
        handle_read_content(error, bytes);
    }));
}

void HTTP_client_boost_asio::handle_read_content(const boost::system::error_code& error, size_t bytes) {
    progress();
    body_received(bytes);
    // The server's close is the regular end here, yet it is not success by itself: report(1) also
    // needs body_complete to agree.
    if (error == boost::asio::error::eof) {
        end_body_in_place();
        if (body_complete()) report(1);
        return;
    }
    if (error) {
        fail(error.message());
        return;
    }
    if (!within_limit(body_size())) return;
    read_content();
}

// Closing the socket makes its pending operations finish with an error. The null tests let this
// run before init and after release_connection.
void HTTP_client_boost_asio::close_connection() {
    boost::system::error_code ignored;
    if (resolver) resolver->cancel();
    if (socket) socket->close(ignored);
}

void HTTP_client_boost_asio::release_connection() {
    resolver.reset();
    socket.reset();
    endpoints = boost::asio::ip::tcp::resolver::results_type();
}

}  // namespace zlt::network
