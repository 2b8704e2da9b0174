/*
 * Registers the end action before the fiber exists, since its id is one of the fiber's arguments,
 * then runs the constructor as a protected call and withdraws the id if that call failed.
 */
#include "game_basic/mruby/game_basic_mruby_event_fiber.h"

#include <mruby/array.h>
#include <mruby/presym.h>

#include "game_basic/mruby/game_basic_mruby_protect.h"

namespace zlt::game_basic {

bool Game_basic_mruby_event_fiber::start(Game_basic_object_mruby& host, mrb_value handler, const mrb_value* args,
                                         mrb_int argc, const Game_basic_object_mruby::Function& end_action) {
    mrb_state* mrb = host.get_mrb();
    RClass* fiber_class = host.get_fiber_class();
    if (mrb == nullptr || fiber_class == nullptr || host.is_stopping()) return false;
    // The argument array made below is held by the arena; restoring the index keeps repeated
    // events from filling it.
    const int arena = mrb_gc_arena_save(mrb);
    const int id = host.add_int_callback(end_action);
    // A start nested in another handler's first run gets 1 here and puts 1 back, not 0.
    const int previous = host.set_fiber_mode(1);
    mrb_value fiber_args[3] = {handler, mrb_fixnum_value(id), mrb_ary_new_from_values(mrb, argc, args)};
    bool failed = false;
    Game_basic_mruby_protect::funcall(host, mrb_obj_value(fiber_class), MRB_SYM(new), 3, fiber_args, &failed);
    host.set_fiber_mode(previous);
    mrb_gc_arena_restore(mrb, arena);
    // A first run that raised ended its fiber: the end action can never run.
    if (failed) {
        Game_basic_object_mruby::Function dropped;
        host.take_int_callback(id, dropped);
    }
    return !failed;
}

}  // namespace zlt::game_basic
