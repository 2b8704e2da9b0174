#include "game_basic/mruby_common/game_basic_mruby_common_callback.h"

#include <utility>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"

namespace zlt::game_basic {

namespace {

mrb_value call_callback(mrb_state* mrb, mrb_value self) {
    mrb_int id = 0;
    mrb_get_args(mrb, "i", &id);
    Game_basic_object_mruby* host = Game_basic_object_mruby::from(mrb);
    if (host == nullptr || host->is_stopping()) return mrb_nil_value();
    auto found = host->int_callbacks.find(static_cast<int>(id));
    if (id < 1 || id > 65536 || found == host->int_callbacks.end()) return self;
    // Out of the map first: the action may register new call-backs.
    Game_basic_object_mruby::Function action = std::move(found->second);
    host->int_callbacks.erase(found);
    action();
    return self;
}

const Game_basic_mruby_method methods[] = {
    {"ZoltaCommon", "call_callback", ZLT_MRUBY_METHOD(call_callback), Game_basic_mruby_method::Kind::class_method, 1,
     Game_basic_mruby_method::Thread::script},
};

}  // namespace

bool Game_basic_mruby_common_callback::init(Game_basic_object_mruby* host) {
    this->host = host;
    return Game_basic_mruby_method::define(host->get_mrb(), methods);
}

}  // namespace zlt::game_basic
