#pragma once
#include <mruby.h>

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_object_sprite_pool;

// What the sprite methods and behaviours of one interpreter share: the
// sprite pool, the class and root Hash of sprite creation, and the symbols
// their lookups use, interned once (interning costs more than the lookup).
// Made by the scene-sprite init; the API state owns it.
class Game_basic_mruby_common_sprite_context {
public:
    struct Symbols {
        mrb_sym id, destroyed, pair, event, variable, commands, motion, animation, sprite_table, on_step,
            on_click, on_touch_down, on_touch_move, on_touch_up, on_collision;
    };

    Game_basic_mruby_common_sprite_context(Game_basic_object_mruby* host, Game_basic_object_sprite_pool* pool,
                                           RClass* sprite_class, RObject* roots);

    Game_basic_object_mruby* host;
    Game_basic_object_sprite_pool* pool;
    RClass* sprite_class;
    // A Hash no script reaches: each sprite's script values by id, from its
    // creation to its removal.
    RObject* roots;
    Symbols symbols;
};

}  // namespace zlt::game_basic
