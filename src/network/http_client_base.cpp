/*
 * Carries one HTTP request from its text to its single report, leaving the connection itself to a
 * derived client. prepare resets the object and writes the request, then post_start or
 * post_failure hands over to the I/O thread, where counted handlers do the work. report passes the
 * outcome to the callback, and fin closes the connection. The slot goes back in release, reached
 * from fin or from the last owed handler in enter, whichever comes later. From then on the object
 * may belong to another request and must not be touched.
 */
#include "network/http_client_base.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <openssl/crypto.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "network/http_utility.h"
#include "system/logger.h"

namespace zlt::network {

void HTTP_client_base::prepare(boost::asio::io_context& io, const std::string& url, HTTP_method_type::Enum method,
                               const HTTP_param_map& params, const char* default_port, const char* version,
                               const Give_back& give_back, const HTTP_completion& callback,
                               const HTTP_client_settings& settings) {
    finished = false;
    pending = 0;
    report_partial = true;
    in_place = false;
    body_filled = 0;
    this->url = url;
    this->give_back = give_back;
    this->callback = callback;
    this->settings = settings;
    wipe(request_text);
    // The header block is read into this buffer; its size bounds it.
    response_buffer = std::make_shared<boost::asio::streambuf>(
        settings.body_limit < SIZE_MAX ? settings.body_limit + 1 : SIZE_MAX);
    timer = std::make_shared<boost::asio::steady_timer>(io);
    port = default_port;
    HTTP_utility::decomposit_url(url, host, port, path);
    if (path.empty()) path = "/";
    std::string joined = HTTP_utility::join_params(params);
    // With joined as x=1, the path /a becomes /a?x=1 and /a?b=2 becomes /a?b=2&x=1. A path without
    // a question mark gets one even when there are no parameters.
    if (method == HTTP_method_type::GET) {
        if (path.find('?') == std::string::npos) {
            path += '?';
            path += joined;
        } else if (!joined.empty()) {
            path += '&';
            path += joined;
        }
    }
    std::string& out = request_text;
    // Reserved in full because growing the string would free a buffer that still holds the query.
    // With an eight-character version the fixed text of a POST is 125 characters plus the digits
    // of the length, which the 160 covers.
    out.reserve(path.size() + host.size() + joined.size() + 160);
    // Appended piece by piece: a temporary holding the query would be freed unwiped.
    out += method == HTTP_method_type::GET ? "GET " : "POST ";
    out += path;
    out += ' ';
    out += version;
    out += "\r\nHost: ";
    out += host;
    out += "\r\nAccept: */*\r\n";
    if (method == HTTP_method_type::POST) {
        out += "Content-Type: application/x-www-form-urlencoded\r\n";
        out += "Content-Length: " + std::to_string(joined.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (method == HTTP_method_type::POST) out += joined;
    wipe(joined);
}

void HTTP_client_base::wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

// counted raises pending before the handler is posted. The I/O thread may run it at once, so init
// must not touch the client after this call.
void HTTP_client_base::post_start(boost::asio::io_context& io) {
    boost::asio::post(io, counted([this] {
                          start_timer();
                          start();
                      }));
}

void HTTP_client_base::post_failure(boost::asio::io_context& io, const std::string& message) {
    boost::asio::post(io, counted([this, message] { fail(message); }));
}

// Say two handlers are owed when the first one fails: it lowers pending to 1 and fin leaves the
// slot alone; the second lowers it to 0, finds finished set, releases the client and is skipped.
bool HTTP_client_base::enter() {
    --pending;
    if (!finished) return true;
    if (pending == 0) release();
    return false;
}

void HTTP_client_base::start_timer() {
    progress();
    timer->expires_after(settings.no_progress_timeout);
    timer->async_wait(counted([this](const boost::system::error_code& error) { handle_timer(error); }));
}

// Progress only stores a time and does not move the timer. With a timeout of 30 seconds and the
// last progress at second 20, the timer fires at 30, finds the due time to be 50 and waits until
// then.
void HTTP_client_base::handle_timer(const boost::system::error_code& error) {
    if (error) return;
    auto due = last_progress + settings.no_progress_timeout;
    if (std::chrono::steady_clock::now() >= due) {
        fail("Timed out: no progress for " + std::to_string(settings.no_progress_timeout.count()) + " ms");
        return;
    }
    timer->expires_at(due);
    timer->async_wait(counted([this](const boost::system::error_code& error) { handle_timer(error); }));
}

// After false the client may already be released, so the caller has to return without using its
// members.
bool HTTP_client_base::went_on(const boost::system::error_code& error, const char* what) {
    progress();
    if (!error) return true;
    fail(what + error.message());
    return false;
}

bool HTTP_client_base::read_status_line(std::istream& in) {
    if (parse_status_line(in)) return true;
    fail("Invalid response");
    return false;
}

bool HTTP_client_base::parse_status_line(std::istream& in) {
    header_text.clear();
    body.clear();
    headers.clear();
    std::string version;
    unsigned int code = 0;
    std::string reason;
    in >> version >> code;
    std::getline(in, reason);
    if (!in || version.compare(0, 5, "HTTP/") != 0) return false;
    status = code;
    return true;
}

void HTTP_client_base::read_header_block(std::istream& in) {
    std::string line;
    while (std::getline(in, line) && line != "\r") header_text += line;
    header_text += "\n";
    HTTP_utility::parse_header(header_text, headers);
}

bool HTTP_client_base::within_limit(size_t held) {
    if (held <= settings.body_limit) return true;
    fail("Body larger than " + std::to_string(settings.body_limit) + " bytes");
    return false;
}

// Works on body.size(), so reading in place must have ended before. A chunked body is judged by
// its chunks alone, whatever its Content-Length.
bool HTTP_client_base::body_complete() {
    // A cut download must never pass for a whole one.
    if (!HTTP_utility::is_chunked(headers)) {
        if (!body_cut_short()) return true;
        fail("Body shorter than its Content-Length");
        return false;
    }
    if (decode_chunked()) return true;
    fail("Chunked body cut short");
    return false;
}

// In place: the data of each chunk moves down over the size lines before it.
bool HTTP_client_base::decode_chunked() {
    // For 4, CRLF, Wiki, CRLF, 0, CRLF, CRLF the first size line ends at 2, four bytes move from 3
    // to 0, and the next line starts at 9; its size 0 ends the body with four bytes.
    char* data = reinterpret_cast<char*>(body.data());
    size_t size = body.size();
    size_t pos = 0, out = 0;
    auto next_line_end = [&](size_t from) {
        const void* found = from < size ? memchr(data + from, '\n', size - from) : nullptr;
        return found == nullptr ? size : static_cast<size_t>(static_cast<const char*>(found) - data);
    };
    // Cuts the body to the decoded bytes on failure too, so a partial report carries no size
    // lines.
    auto done = [&](bool whole) {
        body.resize(out);
        return whole;
    };
    for (;;) {
        if (pos >= size) return done(false);
        size_t end = next_line_end(pos);
        size_t line_start = pos;
        size_t line_size = end - pos;
        pos = end < size ? end + 1 : size;
        if (line_size == 0 || (line_size == 1 && data[line_start] == '\r')) return done(true);
        size_t i = line_start;
        while (i < end && (data[i] == ' ' || data[i] == '\t')) ++i;
        size_t chunk = 0;
        for (; i < end; ++i) {
            char c = data[i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) break;
            // Also keeps the multiplication from overflowing: with 100 bytes received the bound is
            // 6, so a 7, which would become at least 112, is refused first.
            if (chunk > (size >> 4)) return done(false);  // larger than everything received
            chunk = chunk * 16 + static_cast<size_t>(digit);
        }
        // The last chunk; trailer fields are not kept.
        if (chunk == 0) return done(true);
        if (chunk > size - pos) return done(false);
        memmove(data + out, data + pos, chunk);
        out += chunk;
        pos += chunk;
        end = next_line_end(pos);
        pos = end < size ? end + 1 : size;
    }
}

void HTTP_client_base::report(int ok) {
    if (finished) return;
    end_body_in_place();
    if (ok == 0 && !report_partial) {
        status = 0;
        headers.clear();
        body.clear();
    }
    // The service takes the body and the headers over.
    if (callback) callback(ok, status, headers, body);
    fin();
}

void HTTP_client_base::fail(const std::string& message) {
    if (finished) return;
    system::Logger::log(system::Log_type::Error, "HTTP Error: " + message);
    report(0);
}

void HTTP_client_base::fin() {
    // Set before the cancel and the close, so that the handlers they complete are skipped by
    // enter.
    finished = true;
    if (timer) {
        boost::system::error_code ignored;
        timer->cancel(ignored);
    }
    close_connection();
    if (pending == 0) release();
}

void HTTP_client_base::release() {
    release_connection();
    timer.reset();
    wipe(request_text);
    wipe(path);
    response_buffer.reset();
    header_text.clear();
    body.clear();
    body.shrink_to_fit();
    // Once the slot is back, another thread may rebuild this client at once.
    Give_back back;
    // Taken out of the member first, because the next prepare may assign give_back while this call
    // is still running.
    back.swap(give_back);
    if (back) back();
}

// A length above the limit reserves nothing, so an announced size cannot force a large allocation.
// A length of 1000 on an empty body reserves 1064.
void HTTP_client_base::reserve_body() {
    long long length = HTTP_utility::content_length(headers);
    if (length > 0 && static_cast<unsigned long long>(length) <= settings.body_limit)
        body.reserve(std::max(body.size(), static_cast<size_t>(length)) + 64);
}

void HTTP_client_base::start_body_in_place() {
    in_place = true;
    body_filled = body.size();
}

// body_filled marks the end of the data and body.size() the end of the room, which grows only when
// the two meet. With a limit of 1000 and 1000 bytes filled, the size becomes 1001, leaving one
// byte of room.
boost::asio::mutable_buffer HTTP_client_base::body_room(size_t most) {
    if (body.size() == body_filled) {
        // To the announced length when there is one, else by half again
        // (at least 16 KiB); one byte past the limit tells that it was passed.
        size_t target = body.capacity() > body_filled ? body.capacity()
                                                       : body_filled + std::max<size_t>(16384, body_filled / 2);
        if (settings.body_limit < SIZE_MAX) target = std::min(target, std::max(body_filled, settings.body_limit) + 1);
        body.resize(std::max(target, body_filled + 1));
    }
    size_t room = std::min(most, body.size() - body_filled);
    return boost::asio::buffer(body.data() + body_filled, room);
}

void HTTP_client_base::end_body_in_place() {
    // A second call must do nothing: after decode_chunked the body is shorter than body_filled,
    // and resizing again would append zeros.
    if (!in_place) return;
    in_place = false;
    body.resize(body_filled);
}

bool HTTP_client_base::body_cut_short() const {
    long long length = HTTP_utility::content_length(headers);
    return length >= 0 && body.size() < static_cast<unsigned long long>(length);
}

}  // namespace zlt::network
