#include "game_basic/mruby/game_basic_mruby_bridge.h"

#include <cstdlib>

#include "system/logger.h"

namespace zlt::game_basic {

void Game_basic_mruby_bridge::raise(mrb_state* mrb, const std::string& text) {
    system::Logger::log(system::Log_type::Error, text);
    mrb_raise(mrb, E_RUNTIME_ERROR, (text + " (zolta)").c_str());
    // The interpreter's raise throws; its declaration does not say so here.
    std::abort();
}

}  // namespace zlt::game_basic
