/*
 * A small scripted HTTP or HTTPS server on a loopback port. One thread accepts connections and
 * gives each its own worker, which does the handshake, reads one request, records it, asks the
 * handler for a reply and ends the connection in the way the reply names. The lists of requests,
 * names and workers are shared under one lock. Waits for input are cut into short polls that watch
 * the stopping flag, so the destructor can join every thread.
 */
#include "network/support/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <strings.h>
#include <utility>

namespace zlt::test {

namespace {

// Both kinds of connection behind one face; every wait is bounded and
// notices the server stopping.
struct Connection {
    int fd = -1;
    // Null for plain HTTP; read and write choose their calls by it.
    SSL* ssl = nullptr;
    const std::atomic<bool>* stopping = nullptr;

    // Bytes read (0 at the end, -1 on error or timeout).
    int read(char* out, int size, int wait_ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            // Decrypted bytes may already wait inside the SSL object while the socket itself is
            // empty. Poll would not report them, so they are taken first.
            if (ssl != nullptr && SSL_pending(ssl) > 0) return SSL_read(ssl, out, size);
            pollfd p{fd, POLLIN, 0};
            // Waits 20 ms at a time, so that a stop or the deadline is noticed soon.
            int ready = ::poll(&p, 1, 20);
            if (ready > 0) {
                if (ssl == nullptr) return static_cast<int>(::recv(fd, out, static_cast<size_t>(size), 0));
                int n = SSL_read(ssl, out, size);
                if (n > 0) return n;
                int error = SSL_get_error(ssl, n);
                // The socket had data but no complete application record yet, such as half a
                // record, so it waits for more.
                if (error == SSL_ERROR_WANT_READ) continue;
                // Only a proper close notification counts as the end; a bare end of the TCP stream
                // is an error.
                return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
            }
            if (stopping->load() || std::chrono::steady_clock::now() >= deadline) return -1;
        }
    }

    // A call may take only part of the bytes, so it goes on from done until all are sent. An empty
    // string succeeds without a call.
    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            int n = ssl != nullptr ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                                   : static_cast<int>(::send(fd, bytes.data() + done, bytes.size() - done,
                                                             MSG_NOSIGNAL));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

// Starts after the first line end, which skips the request line. The 15 is the length of
// "content-length:", matched in either letter case, and strtoul skips the space after it, so
// "Content-Length: 3" gives 3. Without the field the result is 0.
size_t content_length(const std::string& head) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "content-length:", 15) == 0)
            return static_cast<size_t>(std::strtoul(head.c_str() + at + 15, nullptr, 10));
    }
    return 0;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// An empty cert_file means plain HTTP. SIGPIPE is ignored for the whole process, because a TLS
// write to a client that has gone would otherwise end it. The socket is listening before the
// constructor returns, so url can be used at once.
Test_http_server::Test_http_server(Handler handler, const std::string& cert_file, const std::string& key_file,
                                   int extra_read_ms)
    : handler(std::move(handler)), tls(!cert_file.empty()), extra_read_ms(extra_read_ms) {
    ::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, cert_file.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("test server: cannot load " + cert_file);
    }
    listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below; servers can so
    // run side by side.
    address.sin_port = 0;
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listen_fd, 64) != 0)
        throw std::runtime_error("test server: cannot listen");
    socklen_t length = sizeof(address);
    ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
    listen_port = ntohs(address.sin_port);
    acceptor = std::thread([this] { accept_loop(); });
}

// The acceptor is joined first, after which no new worker can appear. The workers are moved out
// under the lock but joined without it, because they take the same lock themselves. The TLS
// context goes last, when no connection uses it.
Test_http_server::~Test_http_server() {
    stopping.store(true);
    acceptor.join();
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> hold(lock);
        running.swap(workers);
    }
    for (auto& worker : running) worker.join();
    ::close(listen_fd);
    if (context != nullptr) SSL_CTX_free(context);
}

std::string Test_http_server::url(const std::string& path) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(listen_port) + path;
}

// Returns a copy, as workers may still be adding to the list.
std::vector<std::string> Test_http_server::requests() {
    std::lock_guard<std::mutex> hold(lock);
    return received;
}

std::vector<std::string> Test_http_server::server_names() {
    std::lock_guard<std::mutex> hold(lock);
    return names;
}

void Test_http_server::accept_loop() {
    while (!stopping.load()) {
        pollfd p{listen_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(listen_fd, nullptr, nullptr);
        if (fd < 0) continue;
        // A client that stops reading fails the write instead of holding
        // the server's end (its destructor joins every connection).
        timeval send_bound{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_bound, sizeof(send_bound));
        ++connections;
        std::lock_guard<std::mutex> hold(lock);
        // A thread for each connection lets several be served at once, even while one of them
        // hangs.
        workers.emplace_back([this, fd] { serve(fd); });
    }
}

void Test_http_server::serve(int fd) {
    Connection connection;
    connection.fd = fd;
    connection.stopping = &stopping;
    bool ok = true;
    if (tls) {
        connection.ssl = SSL_new(context);
        SSL_set_fd(connection.ssl, fd);
        for (;;) {
            // Repeats the handshake step while it only wants more input or output. Any other
            // error, such as a client that rejects the certificate, clears ok, and the connection
            // is closed without a request being recorded.
            int result = SSL_accept(connection.ssl);
            if (result == 1) break;
            int error = SSL_get_error(connection.ssl, result);
            pollfd p{fd, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || stopping.load()) {
                ok = false;
                break;
            }
            ::poll(&p, 1, 20);
        }
        if (ok) {
            // Counted before any reply is sent, so a client that has its answer finds the count up
            // to date.
            if (SSL_session_reused(connection.ssl) == 1) ++resumed;
            const char* name = SSL_get_servername(connection.ssl, TLSEXT_NAMETYPE_host_name);
            std::lock_guard<std::mutex> hold(lock);
            names.push_back(name != nullptr ? name : "");
        }
    }
    std::string request;
    char buffer[65536];
    // The header block, then as many body bytes as it announces.
    while (ok) {
        size_t head_end = request.find("\r\n\r\n");
        // The 4 is the blank line that ends the header block. For a body of "k=v" the request is
        // complete at head_end + 4 + 3 bytes.
        if (head_end != std::string::npos && request.size() >= head_end + 4 + content_length(request)) break;
        int n = connection.read(buffer, sizeof(buffer), 10000);
        if (n <= 0) ok = false;
        else request.append(buffer, static_cast<size_t>(n));
    }
    if (ok && extra_read_ms > 0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(extra_read_ms);
        while (std::chrono::steady_clock::now() < until) {
            // A timeout gives -1 and the loop goes on until the time is up; only a 0, the client's
            // close, ends it early.
            int n = connection.read(buffer, sizeof(buffer), 20);
            if (n > 0) request.append(buffer, static_cast<size_t>(n));
            if (n == 0) break;
        }
    }
    if (ok) {
        {
            std::lock_guard<std::mutex> hold(lock);
            received.push_back(request);
        }
        // Called without the lock and on the worker's thread, so a handler may run for several
        // connections at the same time.
        Test_reply reply = handler(request);
        if (reply.delay_ms > 0) sleep_ms(reply.delay_ms);
        for (size_t i = 0; i < reply.parts.size() && ok; ++i) {
            if (i > 0 && reply.pause_ms > 0) sleep_ms(reply.pause_ms);
            // A failed write skips the remaining parts, but the chosen ending below is still
            // carried out.
            ok = connection.write(reply.parts[i]);
        }
        switch (reply.end) {
        case Test_reply::close:
            // The close notification has to go out before the sending side is shut, or the client
            // would see a truncated stream.
            if (connection.ssl != nullptr) SSL_shutdown(connection.ssl);
            ::shutdown(fd, SHUT_WR);
            // Let the client read everything before the socket goes.
            connection.read(buffer, sizeof(buffer), 2000);
            break;
        // A linger time of zero makes the close below drop unsent data and send a reset instead of
        // an orderly end.
        case Test_reply::reset: {
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            break;
        }
        // Over TLS the client sees the stream end without a notification; over plain HTTP this is
        // an ordinary close.
        case Test_reply::close_no_notify:
            ::shutdown(fd, SHUT_WR);
            connection.read(buffer, sizeof(buffer), 2000);
            break;
        // Keeps the connection open and silent until the server is destroyed.
        case Test_reply::hang:
            while (!stopping.load()) sleep_ms(20);
            break;
        }
    }
    // SSL_set_fd does not hand over the descriptor, so freeing the SSL object leaves it open and
    // it is closed separately.
    if (connection.ssl != nullptr) SSL_free(connection.ssl);
    ::close(fd);
    ++finished;
}

// Delay and pause keep their defaults; a test that wants them sets them on the returned reply.
Test_reply reply(std::vector<std::string> parts, Test_reply::End end) {
    Test_reply r;
    r.parts = std::move(parts);
    r.end = end;
    return r;
}

}  // namespace zlt::test
