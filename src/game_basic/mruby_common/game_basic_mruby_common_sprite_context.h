#pragma once
#include <mruby.h>

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_object_mruby_sprite_behavior;
class Game_basic_object_sprite_pool;

// What the sprite methods and behaviours of one interpreter share: the
// sprite pool, the class and root Hash of sprite creation, and the symbols
// their lookups use, interned once (interning costs more than the lookup).
// Made by the scene-sprite init; the API state owns it.
//
// It also indexes the live sprites' behaviours: each sprite object keeps
// its slot and the slot's generation under `symbols.key`, an instance
// variable without "@" that no script can name, read or write, so a method
// finds its receiver's behaviour without a search. A freed slot's
// generation moves on, and a behaviour that went without its removal (the
// worlds reset) is seen gone, so a stale or copied key finds nothing.
class Game_basic_mruby_common_sprite_context {
public:
    using Behavior = Game_basic_object_mruby_sprite_behavior;

    struct Symbols {
        mrb_sym key, id, destroyed, pair, event, variable, commands, motion, animation, sprite_table, on_step,
            on_click, on_touch_down, on_touch_move, on_touch_up, on_collision;
    };

    Game_basic_mruby_common_sprite_context(Game_basic_object_mruby* host, Game_basic_object_sprite_pool* pool,
                                           RClass* sprite_class, RObject* roots);

    // Gives the behaviour a slot and answers the key its sprite object keeps.
    mrb_value enter(const boost::shared_ptr<Behavior>& behavior);
    // Frees the behaviour's slot (nothing when it has none).
    void leave(Behavior& behavior);
    // The live behaviour a key names, or null for any other value.
    Behavior* find(const mrb_value& key) const;

    Game_basic_object_mruby* host;
    Game_basic_object_sprite_pool* pool;
    RClass* sprite_class;
    // A Hash no script reaches: each sprite's script values by id, from its
    // creation to its removal.
    RObject* roots;
    Symbols symbols;

private:
    struct Slot {
        Behavior* behavior = nullptr;
        boost::weak_ptr<Behavior> alive;
        uint32_t generation = 0;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> free_slots;
};

}  // namespace zlt::game_basic
