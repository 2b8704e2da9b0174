/*
 * Roots a fixed list of script values with the garbage collector and gives those roots back on
 * release.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_held.h"

namespace zlt::game_basic {

Game_basic_mruby_common_held::Game_basic_mruby_common_held(mrb_state* mrb, std::initializer_list<mrb_value> values)
    : mrb(mrb), values(values) {
    for (const mrb_value& value : this->values) mrb_gc_register(mrb, value);
}

std::shared_ptr<Game_basic_mruby_common_held> Game_basic_mruby_common_held::make(
    mrb_state* mrb, std::initializer_list<mrb_value> values) {
    return std::make_shared<Game_basic_mruby_common_held>(mrb, values);
}

void Game_basic_mruby_common_held::release() {
    // The collector keeps one root per registration, so unregistering twice could take away a root
    // that another holder has on the same value.
    if (released) return;
    released = true;
    for (const mrb_value& value : values) mrb_gc_unregister(mrb, value);
}

}  // namespace zlt::game_basic
