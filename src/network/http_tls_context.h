#pragma once
#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zlt::network {

// What the TLS requests of one HTTP service share: one client context, so
// the trust store is read once, and the sessions each server handed out (by
// host and port), so that later connections to it resume instead of running
// the whole handshake with its certificate check again. A session comes only
// from a handshake whose certificate verified for that host. A TLS 1.3
// session is offered once (OpenSSL will not offer it a second time), and
// servers hand out several a connection, so a few of them are kept and each
// is given to one connection; an older protocol's session serves them all.
class HTTP_tls_context {
public:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    HTTP_tls_context() = default;
    ~HTTP_tls_context();
    HTTP_tls_context(const HTTP_tls_context&) = delete;
    HTTP_tls_context& operator=(const HTTP_tls_context&) = delete;

    // The shared context, made on first use: verified peers, no compression.
    // Null with `error` set when it cannot be made; the next call tries again.
    std::shared_ptr<boost::asio::ssl::context> context(std::string& error);
    // A stream's settings: peer verification with the host-name check, the
    // server name for a DNS name, and a session of the same server to
    // resume. `key` (host and port) must outlive the stream. False with
    // `error` set when the settings cannot be made.
    bool prepare(Stream& stream, const std::string& host, const std::string* key, std::string& error);

    // Sessions held, for tests.
    size_t session_count();

private:
    static int on_new_session(SSL* ssl, SSL_SESSION* session);
    void keep(const std::string& key, SSL_SESSION* session);

    std::mutex lock;
    std::shared_ptr<boost::asio::ssl::context> shared;
    // By server, newest last.
    std::map<std::string, std::vector<SSL_SESSION*>> sessions;
};

}  // namespace zlt::network
