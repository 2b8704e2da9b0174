#include "network/http_tls_context.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <exception>

namespace zlt::network {

namespace {

// Slots of our own for the context's owner and a stream's server key: the
// application data slots belong to Boost.Asio's verify callbacks.
int context_slot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}
int stream_slot() {
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// Servers remembered at most; past that one is forgotten to make room.
const size_t session_limit = 64;
// Single-use sessions kept for one server at most, the oldest dropped first.
const size_t sessions_per_server = 16;

bool single_use(SSL_SESSION* session) { return SSL_SESSION_get_protocol_version(session) == TLS1_3_VERSION; }

void free_all(std::vector<SSL_SESSION*>& kept) {
    for (SSL_SESSION* session : kept) SSL_SESSION_free(session);
    kept.clear();
}

}  // namespace

HTTP_tls_context::~HTTP_tls_context() {
    for (auto& entry : sessions) free_all(entry.second);
}

std::shared_ptr<boost::asio::ssl::context> HTTP_tls_context::context(std::string& error) {
    std::lock_guard<std::mutex> hold(lock);
    if (shared) return shared;
    try {
        auto made = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::sslv23_client);
        made->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                          boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_compression);
        boost::system::error_code code;
        made->set_default_verify_paths(code);
        if (code) {
            error = code.message();
            return nullptr;
        }
        SSL_CTX* native = made->native_handle();
        if (context_slot() < 0 || stream_slot() < 0 || SSL_CTX_set_ex_data(native, context_slot(), this) != 1) {
            error = "TLS context set-up failed";
            return nullptr;
        }
        // Sessions are kept here, by server, not in OpenSSL's own cache.
        SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(native, &HTTP_tls_context::on_new_session);
        shared = made;
    } catch (const std::exception& exception) {
        error = exception.what();
        return nullptr;
    }
    return shared;
}

bool HTTP_tls_context::prepare(Stream& stream, const std::string& host, const std::string* key, std::string& error) {
    stream.set_verify_mode(boost::asio::ssl::verify_peer);
    stream.set_verify_callback(boost::asio::ssl::host_name_verification(host));
    SSL* ssl = stream.native_handle();
    // Server name indication carries DNS names only, never an address.
    boost::system::error_code not_address;
    boost::asio::ip::make_address(host, not_address);
    if (not_address && SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
        error = "Server name indication failed";
        return false;
    }
    if (SSL_set_ex_data(ssl, stream_slot(), const_cast<std::string*>(key)) != 1) {
        error = "TLS stream set-up failed";
        return false;
    }
    std::lock_guard<std::mutex> hold(lock);
    auto found = sessions.find(*key);
    if (found == sessions.end()) return true;
    std::vector<SSL_SESSION*>& kept = found->second;
    SSL_SESSION* session = kept.back();
    // A session that cannot be offered only costs the whole handshake.
    SSL_set_session(ssl, session);
    if (single_use(session)) {
        // The stream holds its own reference now.
        SSL_SESSION_free(session);
        kept.pop_back();
        if (kept.empty()) sessions.erase(found);
    }
    return true;
}

size_t HTTP_tls_context::session_count() {
    std::lock_guard<std::mutex> hold(lock);
    size_t count = 0;
    for (auto& entry : sessions) count += entry.second.size();
    return count;
}

int HTTP_tls_context::on_new_session(SSL* ssl, SSL_SESSION* session) {
    auto* self = static_cast<HTTP_tls_context*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), context_slot()));
    auto* key = static_cast<const std::string*>(SSL_get_ex_data(ssl, stream_slot()));
    if (self == nullptr || key == nullptr || SSL_SESSION_is_resumable(session) != 1) return 0;
    self->keep(*key, session);
    return 1;
}

void HTTP_tls_context::keep(const std::string& key, SSL_SESSION* session) {
    std::lock_guard<std::mutex> hold(lock);
    auto found = sessions.find(key);
    if (found == sessions.end()) {
        if (sessions.size() >= session_limit) {
            free_all(sessions.begin()->second);
            sessions.erase(sessions.begin());
        }
        found = sessions.emplace(key, std::vector<SSL_SESSION*>()).first;
    }
    std::vector<SSL_SESSION*>& kept = found->second;
    // Only single-use sessions of the same protocol are worth several.
    if (!kept.empty() && (!single_use(session) || !single_use(kept.back()))) free_all(kept);
    if (kept.size() >= sessions_per_server) {
        SSL_SESSION_free(kept.front());
        kept.erase(kept.begin());
    }
    kept.push_back(session);
}

}  // namespace zlt::network
