#include "game_basic/mruby/game_basic_mruby_bridge.h"

#include <cstdlib>
#include <string>

#include "system/logger.h"

namespace zlt::game_basic {

void Game_basic_mruby_bridge::raise(mrb_state* mrb, const Game_basic_mruby_error& error) {
    system::Logger::log(system::Log_type::Error, error.message());
    const std::string text = error.what();
    mrb_exc_raise(mrb, mrb_exc_new(mrb, E_RUNTIME_ERROR, text.data(), static_cast<mrb_int>(text.size())));
    // The interpreter's raise throws; its declaration does not say so here.
    std::abort();
}

}  // namespace zlt::game_basic
