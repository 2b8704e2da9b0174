/*
 * Sends requests through a replaceable service and routes the answers back to their receivers.
 * send_request keeps the receiver under its address and binds that address into recieve_request;
 * the service, or the queue of refusals, later calls it, and the entry found there leads to the
 * receiver. Several methods nest their locks on one thread, so mutex has to be re-entrant.
 */
#include "game_basic/network/game_basic_object_http.h"

#include <boost/bind/bind.hpp>
#include <mutex>

#include "game_basic/scene/game_basic_root_scene.h"
#include "network/http_utility.h"

namespace zlt::game_basic {

Game_basic_object_http::Game_basic_object_http(std::unique_ptr<network::HTTP_service> service)
    : service(std::move(service)) {}

Game_basic_object_http::~Game_basic_object_http() {
    std::lock_guard<system::Mutex> hold(mutex);
    refused_queue.clear();
    allowed_domains.clear();
    kept_responses.clear();
}

bool Game_basic_object_http::init() {
    if (!service && root_scene != nullptr) service = root_scene->make_http_service();
    return service && service->init();
}

void Game_basic_object_http::stop() {
    if (service) service->stop();
}

void Game_basic_object_http::step() {
    if (service) service->step();
}

bool Game_basic_object_http::is_allowed(const std::string& url) {
    std::lock_guard<system::Mutex> hold(mutex);
    if (domain_check_enabled == 0) return true;
    std::string host, port, path;
    if (!network::HTTP_utility::decomposit_url(url, host, port, path)) return false;
    // Exact match on the whole host: a subdomain needs an entry of its own.
    return allowed_domains.count(host) != 0;
}

void Game_basic_object_http::send_request(const std::string& url, network::HTTP_method_type::Enum method,
                                          const std::map<std::string, std::string>& params,
                                          const std::shared_ptr<Game_basic_object_http_response>& response) {
    using namespace boost::placeholders;
    if (!response) return;
    std::lock_guard<system::Mutex> hold(mutex);
    Game_basic_object_http_response* address = response.get();
    // Stored before the request starts, because an answer that finds no entry is dropped.
    kept_responses[address] = response;
    if (!service || !is_allowed(url)) {
        // With no backend the answer is a bare failure, as for a URL the
        // backend cannot start.
        static const char text[] = "not allowed domain.";
        std::vector<unsigned char> body;
        // sizeof counts the terminating zero: 19 characters give a body of 20 bytes.
        if (service) body.assign(text, text + sizeof(text));
        refused_queue.push_back(boost::bind(&Game_basic_object_http::recieve_request, this, address, 0, 0u,
                                            std::map<std::string, std::string>(), body));
        return;
    }
    service->request(url, method, params,
                     boost::bind(&Game_basic_object_http::recieve_request, this, address, _1, _2, _3, _4));
}

void Game_basic_object_http::recieve_request(Game_basic_object_http_response* response, int ok, unsigned int status,
                                             const std::map<std::string, std::string>& headers,
                                             const std::vector<unsigned char>& body) {
    std::lock_guard<system::Mutex> hold(mutex);
    auto kept = kept_responses.find(response);
    // A receiver is only ever reached through its kept reference.
    if (kept == kept_responses.end()) return;
    // A second reference keeps the receiver alive even if its own on_response leads to the entry's
    // removal.
    std::shared_ptr<Game_basic_object_http_response> holder = kept->second;
    holder->on_response(ok, status, headers, body);
    // Erased by key and not through the iterator, which on_response may have made invalid by
    // changing the map.
    kept_responses.erase(response);
}

void Game_basic_object_http::process_response() {
    {
        std::lock_guard<system::Mutex> hold(mutex);
        while (!refused_queue.empty()) {
            // Taken off the queue before it runs, so a receiver that is refused again from
            // on_response queues behind it and is served in this same loop.
            boost::function<void()> refusal = std::move(refused_queue.front());
            refused_queue.pop_front();
            refusal();
        }
    }
    // Outside mutex, since the service may hold a lock of its own here and mutex has to come
    // second.
    if (service) service->process_response();
}

}  // namespace zlt::game_basic
