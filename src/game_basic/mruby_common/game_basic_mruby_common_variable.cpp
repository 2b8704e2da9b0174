/*
 * Makes the scripts' shared Hash and keeps it both in the common table and in the state.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_variable.h"

#include <mruby.h>
#include <mruby/hash.h>

#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

namespace zlt::game_basic {

bool Game_basic_mruby_common_variable::init(Game_basic_mruby_common_state& state) {
    mrb_state* mrb = state.get_mrb();
    if (mrb == nullptr || state.common_table == nullptr) return false;
    mrb_value table = mrb_hash_new(mrb);
    mrb_gc_register(mrb, table);
    // A raw pointer the collector does not see; the registration above keeps it valid even if a
    // script drops the table's entry.
    state.variable_table = mrb_obj_ptr(table);
    mrb_hash_set(mrb, mrb_obj_value(state.common_table), mrb_symbol_value(mrb_intern_lit(mrb, "variable_table")), table);
    return true;
}

}  // namespace zlt::game_basic
