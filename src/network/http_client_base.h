#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/function.hpp>
#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "network/http_client_settings.h"
#include "network/http_method_type.h"
#include "network/http_result_callback.h"

namespace zlt::network {

// What the plain and the TLS client share: the request bytes, the
// no-progress timer, the one report per request and the hand-back of the
// client's pool slot.
//
// After init every step runs on the single I/O thread. `pending` counts the
// handlers the I/O service still owes this request; the slot goes back only
// once the request is over and none is owed, so no late (cancelled) handler
// can ever run on a slot that serves the next request.
class HTTP_client_base {
public:
    // Gives the client's slot back to its pool, under the pool's lock.
    using Give_back = boost::function<void()>;

    HTTP_client_base() = default;
    virtual ~HTTP_client_base() = default;
    HTTP_client_base(const HTTP_client_base&) = delete;
    HTTP_client_base& operator=(const HTTP_client_base&) = delete;

    // The request ends: one call of callback, then fin. Later calls do nothing.
    void report(int ok);
    // Logs "HTTP Error: " and message at level Error, then reports ok 0.
    void fail(const std::string& message);
    // Ends the connection; releases everything and gives the slot back once
    // no handler is owed any more.
    void fin();
    // Overwrites the bytes before emptying, so no secret stays in freed memory.
    static void wipe(std::string& text);

    // The request as sent. Its query or body may carry a password or a
    // token: it and the path are wiped when the request ends.
    std::string request_text;
    std::shared_ptr<boost::asio::streambuf> response_buffer;
    std::string url;
    std::string host;
    std::string path;
    std::string port;
    uint32_t status = 0;
    std::string header_text;
    HTTP_header_map headers;
    std::vector<unsigned char> body;
    HTTP_completion callback;
    Give_back give_back;
    HTTP_client_settings settings;

protected:
    // Stores the request, splits the URL and writes the request bytes.
    void prepare(boost::asio::io_context& io, const std::string& url, HTTP_method_type::Enum method,
                 const HTTP_param_map& params, const char* default_port, const char* version,
                 const Give_back& give_back, const HTTP_completion& callback,
                 const HTTP_client_settings& settings);
    // Runs start() on the I/O thread; from init, as its last step.
    void post_start(boost::asio::io_context& io);
    // Reports a failure found in init from the I/O thread.
    void post_failure(boost::asio::io_context& io, const std::string& message);
    virtual void start() = 0;
    // Closes the connection so that its pending operations complete.
    virtual void close_connection() = 0;
    // Drops the connection objects (no operation of theirs is pending).
    virtual void release_connection() = 0;

    // Sends each write at once: a short write that waits for the answer to
    // the one before (the request after the TLS handshake's last flight)
    // would otherwise sit until the peer's delayed acknowledgement.
    template <class Socket>
    static void no_delay(Socket& socket) {
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    }
    // Every handler begins with this; false when the request is already over.
    bool enter();
    // Wraps a handler so that it is counted in `pending` and skipped once the request is over.
    template <class F>
    auto counted(F f) {
        ++pending;
        return [this, f](auto&&... args) {
            if (enter()) f(args...);
        };
    }
    void start_timer();
    void progress() { last_progress = std::chrono::steady_clock::now(); }
    // The I/O handlers' common start; false once it has failed with what + the error.
    bool went_on(const boost::system::error_code& error, const char* what = "");
    // Starts a new response from its status line; false once it has failed.
    bool read_status_line(std::istream& in);
    // The same without failing: false when the line is not an HTTP status line.
    bool parse_status_line(std::istream& in);
    // Reads the header fields up to the blank line and parses them.
    void read_header_block(std::istream& in);
    // False once it has failed because `held` bytes exceed the limit.
    bool within_limit(size_t held);
    // At the end of the stream, with every byte after the header block in
    // body: decodes a chunked body in place. False once it has failed
    // because the body falls short of its chunks or its Content-Length.
    bool body_complete();
    // Room for the announced body, when it is within the limit, and a little
    // more for the read that meets the end of the stream.
    void reserve_body();
    // From here on the body is read in place, not through a buffer: its
    // bytes so far are kept, and room after them is zeroed once as it is needed.
    void start_body_in_place();
    // Room after the body's bytes for the next read, up to `most` bytes,
    // within the limit.
    boost::asio::mutable_buffer body_room(size_t most);
    // After a read into body_room: keeps the bytes that came.
    void body_received(size_t bytes) { body_filled += bytes; }
    // The body's bytes: while reading in place, what came so far.
    size_t body_size() const { return in_place ? body_filled : body.size(); }
    // Ends reading in place: the body holds exactly what came.
    void end_body_in_place();
    // A Content-Length that the body falls short of.
    bool body_cut_short() const;

    std::shared_ptr<boost::asio::steady_timer> timer;
    std::chrono::steady_clock::time_point last_progress;
    bool in_place = false;
    size_t body_filled = 0;
    // False while a failure is to report nothing of the response (status
    // 0, no headers, empty body) whatever has been read of it.
    bool report_partial = true;
    int pending = 0;
    bool finished = true;

private:
    // Decodes the chunks in body, in place; false when the data ends before
    // the last chunk or inside one.
    bool decode_chunked();
    void handle_timer(const boost::system::error_code& error);
    void release();
};

}  // namespace zlt::network
