/*
 * Sends HTTP requests for scripts and brings each answer back to the script block that was given.
 * request checks the script's arguments; send takes an id, roots the block and the table, enters
 * the block under the id and passes a Response to the HTTP object. on_response copies the answer
 * and queues deliver, which calls the block with an event object. release then undoes what send
 * did, so entry, id and both roots last for exactly one delivery.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_http.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <algorithm>
#include <memory>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/network/game_basic_object_http.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
using Host = Game_basic_object_mruby;
using Support = Game_basic_mruby_common_support;
using Params = std::map<std::string, std::string>;
using State = Game_basic_mruby_common_state;

// What the HTTP object delivered, copied for the script frame.
struct Answer {
    bool ok = false;
    unsigned int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// Keys and values as text, sorted by key; of two keys with one text the
// later one wins.
Params params_of(mrb_state* mrb, mrb_value hash) {
    Params params;
    mrb_value keys = mrb_hash_keys(mrb, hash);
    // Saved after the key list was made, so the list stays protected while the temporaries of each
    // round are dropped. Without the restore a large Hash would fill the arena.
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < RARRAY_LEN(keys); ++i) {
        mrb_value key = mrb_ary_ref(mrb, keys, i);
        params[Support::to_text(mrb, key)] = Support::to_text(mrb, mrb_hash_get(mrb, hash, key));
        mrb_gc_arena_restore(mrb, arena);
    }
    return params;
}

// The table's entry and the id go, also when the block raised.
void release(State& state, mrb_state* mrb, RBasic* table, RBasic* block, int id) {
    mrb_value hash = mrb_obj_value(table);
    // Protected separately from the block's call: should the deletion raise, the id and the two
    // roots are still given back.
    Game_basic_mruby_protect::call(state.host, "HTTP request clean-up", [mrb, hash, id] {
        // Deleting from a frozen Hash raises, so a table frozen since the request was sent keeps
        // its entry.
        if (!mrb_frozen_p(mrb_basic_ptr(hash))) mrb_hash_delete_key(mrb, hash, mrb_fixnum_value(id));
    });
    state.id_generator.release_id(id);
    // The roots go last, because the deletion above still works on the table.
    mrb_gc_unregister(mrb, mrb_obj_value(block));
    mrb_gc_unregister(mrb, hash);
}

// Script thread, in a script frame.
void deliver(Host* host, RBasic* table, RBasic* block, int id, const Answer& answer) {
    State* state = State::of(host);
    mrb_state* mrb = host->get_mrb();
    // State and interpreter are looked up anew, since this runs some time after the request;
    // without them there is nothing to call or clean up.
    if (state == nullptr || mrb == nullptr) return;
    Game_basic_mruby_protect::call(*host, "HTTP response block", [mrb, block, &answer] {
        mrb_value headers = mrb_hash_new(mrb);
        for (const auto& header : answer.headers)
            mrb_hash_set(mrb, headers, mrb_str_new(mrb, header.first.data(), header.first.size()),
                         mrb_str_new(mrb, header.second.data(), header.second.size()));
        // The event's constructor takes these by position: success, status, headers, body.
        mrb_value arguments[4] = {mrb_bool_value(answer.ok), mrb_fixnum_value(answer.status), headers,
                                  mrb_str_new(mrb, answer.body.data(), answer.body.size())};
        mrb_value event = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonEventHttpResponse"), 4, arguments);
        mrb_funcall_argv(mrb, mrb_obj_value(block), mrb_intern_lit(mrb, "call"), 1, &event);
    });
    release(*state, mrb, table, block, id);
}

mrb_value request(mrb_state* mrb, mrb_value self) {
    mrb_value url, params, block;
    mrb_sym method = 0;
    mrb_get_args(mrb, "ono&", &url, &method, &params, &block);
    State* state = State::of(mrb);
    if (state == nullptr) return self;
    // A url or params of nil or false, or a missing block, sends nothing and raises nothing. An
    // empty Hash counts as given.
    if (!mrb_test(url) || !mrb_test(params) || mrb_nil_p(block)) return self;
    // A url that is no String raises a TypeError here, as params that are no Hash do below, before
    // send has taken an id or a root.
    const std::string address = Support::cut_at_nul(mrb_ensure_string_type(mrb, url));
    const Params sent = params_of(mrb, mrb_ensure_hash_type(mrb, params));
    // The comparison is exact: :post sends a POST, while any other name, such as :get or :put,
    // goes out as a GET.
    const bool post = method == mrb_intern_lit(mrb, "post");
    Game_basic_mruby_common_http::send(*state, address, post ? network::HTTP_method_type::POST
                                                           : network::HTTP_method_type::GET,
                                       sent, mrb_basic_ptr(block));
    return self;
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<request>("ZoltaCommonHttp", "request", instance, MRB_ARGS_REQ(3) | MRB_ARGS_BLOCK(), script),
};

}  // namespace

void Game_basic_mruby_common_http::Response::on_response(int ok, unsigned int status,
                                                         const std::map<std::string, std::string>& headers,
                                                         const std::vector<unsigned char>& body) {
    if (host == nullptr) return;
    auto answer = std::make_shared<Answer>();
    answer->ok = ok != 0;
    answer->status = status;
    answer->headers = headers;
    // The body ends at its first zero byte: the bytes 'o', 'k', 0, 'x' give "ok". Without a zero
    // byte it is taken whole.
    const auto end = std::find(body.begin(), body.end(), static_cast<unsigned char>(0));
    answer->body.assign(body.begin(), end);
    // The members are copied into locals so that the queued function does not capture this; the
    // Response may be gone when the frame runs.
    Host* target = host;
    RBasic* table = http_table;
    RBasic* function = block;
    const int request_id = id;
    host->add_frame_function(
        [target, table, function, request_id, answer] { deliver(target, table, function, request_id, *answer); });
}

bool Game_basic_mruby_common_http::init_start_menu(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

void Game_basic_mruby_common_http::send(State& state, const std::string& url,
                                        network::HTTP_method_type::Enum method,
                                        const std::map<std::string, std::string>& params, RBasic* block) {
    mrb_state* mrb = state.get_mrb();
    if (mrb == nullptr || block == nullptr) return;
    auto* http = Support::find<Game_basic_object_http>(state, "http request");
    mrb_value table = Support::table_get(state, "http_table");
    if (http == nullptr) return;
    // A frozen table is refused up front, because the store below would raise with the roots
    // already taken.
    if (!mrb_hash_p(table) || mrb_frozen_p(mrb_basic_ptr(table))) {
        system::Logger::log(system::Log_type::Warn, "http request: ZoltaCommonTable[:http_table] is no Hash; nothing is sent.");
        return;
    }
    auto response = std::make_shared<Response>();
    response->id = state.id_generator.get_id();
    // A negative id means none was handed out; the request is dropped before anything is rooted.
    if (response->id < 0) return;
    response->host = &state.host;
    // The Response remembers this very Hash, so clean-up finds the entry even if a script has
    // since put another one under :http_table.
    response->http_table = mrb_basic_ptr(table);
    response->block = block;
    // Rooted before the store, which may allocate and so start a collection. Each request adds its
    // own root on the table: with two under way it has two, and each release removes one.
    mrb_gc_register(mrb, table);
    mrb_gc_register(mrb, mrb_obj_value(block));
    mrb_hash_set(mrb, table, mrb_fixnum_value(response->id), mrb_obj_value(block));
    // This comes last because the answer may arrive on another thread: the Response's fields, the
    // roots and the entry must be in place by then.
    http->send_request(url, method, params, response);
}

}  // namespace zlt::game_basic
