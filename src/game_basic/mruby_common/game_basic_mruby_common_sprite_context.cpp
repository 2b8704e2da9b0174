#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"

#include "game_basic/mruby/game_basic_object_mruby.h"

namespace zlt::game_basic {

using Context = Game_basic_mruby_common_sprite_context;

Context::Game_basic_mruby_common_sprite_context(Game_basic_object_mruby* host, Game_basic_object_sprite_pool* pool,
                                                RClass* sprite_class, RObject* roots)
    : host(host), pool(pool), sprite_class(sprite_class), roots(roots) {
    mrb_state* mrb = host->get_mrb();
    symbols = Symbols{mrb_intern_lit(mrb, "@id"),           mrb_intern_lit(mrb, "@destroyed"),
                      mrb_intern_lit(mrb, "@pair"),         mrb_intern_lit(mrb, "event"),
                      mrb_intern_lit(mrb, "variable"),      mrb_intern_lit(mrb, "commands"),
                      mrb_intern_lit(mrb, "motion"),        mrb_intern_lit(mrb, "animation"),
                      mrb_intern_lit(mrb, "sprite_table"),  mrb_intern_lit(mrb, "on_step"),
                      mrb_intern_lit(mrb, "on_click"),      mrb_intern_lit(mrb, "on_touch_down"),
                      mrb_intern_lit(mrb, "on_touch_move"), mrb_intern_lit(mrb, "on_touch_up"),
                      mrb_intern_lit(mrb, "on_collision")};
}

}  // namespace zlt::game_basic
