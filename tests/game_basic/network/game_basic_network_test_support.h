#pragma once
// Shared by the runtime's network tests: the HTTP tests' scripted server
// (compiled in here, its library being the network tests' own), a recording
// receiver and a frame loop that drives the "http" object, which runs on the
// player's Asio backend.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_basic/network/game_basic_object_http.h"
#include "network/http_boost_asio.h"
#include "network/support/test_http_server.h"
#include "support/test_support.h"

namespace zlt::test {

// Records one delivery; `destroyed` tells when the object has gone.
class Recording_response : public game_basic::Game_basic_object_http_response {
public:
    Recording_response(std::vector<std::string>* order, std::string name, std::shared_ptr<bool> destroyed)
        : order(order), name(std::move(name)), destroyed(std::move(destroyed)) {}
    ~Recording_response() override {
        if (destroyed) *destroyed = true;
    }
    void on_response(int ok, unsigned int status, const std::map<std::string, std::string>& headers,
                     const std::vector<unsigned char>& body) override {
        ++calls;
        this->ok = ok;
        this->status = status;
        this->headers = headers;
        this->body.assign(body.begin(), body.end());
        if (order != nullptr) order->push_back(name);
    }

    std::vector<std::string>* order = nullptr;
    std::string name;
    std::shared_ptr<bool> destroyed;
    int calls = 0;
    int ok = -1;
    unsigned int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

inline void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Steps and drains the object as the frames do, until done() or limit_ms.
inline bool pump(game_basic::Game_basic_object_http& http, const std::function<bool()>& done, int limit_ms = 30000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        http.step();
        http.process_response();
        wait_ms(1);
    }
    return true;
}

inline std::string http_ok(const std::string& body, const std::string& extra_headers = "") {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" +
           body;
}

inline std::string log_text() { return read_file("Log.txt"); }

}  // namespace zlt::test
