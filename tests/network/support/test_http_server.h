#pragma once
// A scripted HTTP peer on 127.0.0.1, plain or TLS, for the byte-level cases
// a real server will not produce on demand.
#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zlt::test {

struct Test_reply {
    enum End {
        close,           // TLS: close notification first
        reset,           // TCP reset
        close_no_notify, // TLS: the TCP connection ends without close notification
        hang             // keep the connection open and silent until the server stops
    };
    // Written in order, with pause_ms between parts.
    std::vector<std::string> parts;
    int delay_ms = 0;
    int pause_ms = 0;
    End end = close;
};

// The parts written in order, then the connection ends as `end` says.
Test_reply reply(std::vector<std::string> parts, Test_reply::End end = Test_reply::close);

class Test_http_server {
public:
    using Handler = std::function<Test_reply(const std::string& request)>;

    // TLS when cert_file is given. After a request has been read, the server
    // waits extra_read_ms for further bytes (to catch anything sent after it).
    explicit Test_http_server(Handler handler, const std::string& cert_file = "", const std::string& key_file = "",
                              int extra_read_ms = 0);
    ~Test_http_server();
    Test_http_server(const Test_http_server&) = delete;
    Test_http_server& operator=(const Test_http_server&) = delete;

    int port() const { return listen_port; }
    std::string url(const std::string& path) const;
    // Every request read so far, whole, in arrival order.
    std::vector<std::string> requests();
    // Server names the TLS clients sent ("" for none).
    std::vector<std::string> server_names();
    int connection_count() const { return connections.load(); }
    // Connections served and closed.
    int finished_count() const { return finished.load(); }
    // TLS connections that resumed an earlier session.
    int resumed_count() const { return resumed.load(); }

private:
    void accept_loop();
    void serve(int fd);

    Handler handler;
    bool tls = false;
    SSL_CTX* context = nullptr;
    int extra_read_ms = 0;
    int listen_fd = -1;
    int listen_port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::atomic<int> finished{0};
    std::atomic<int> resumed{0};
    std::thread acceptor;
    std::mutex lock;
    std::vector<std::thread> workers;
    std::vector<std::string> received;
    std::vector<std::string> names;
};

}  // namespace zlt::test
