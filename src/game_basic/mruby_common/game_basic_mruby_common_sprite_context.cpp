/*
 * Hands out integer keys by which scripts refer to sprite behaviours, and turns such a key back
 * into a pointer. enter() gives a behaviour a slot, find() resolves its key, and leave() frees the
 * slot for reuse. A generation number in each slot makes keys from an earlier use fail instead of
 * reaching the new occupant.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"

namespace zlt::game_basic {

using Context = Game_basic_mruby_common_sprite_context;

Context::Game_basic_mruby_common_sprite_context(Game_basic_object_mruby* host, Game_basic_object_sprite_pool* pool,
                                                RClass* sprite_class, RObject* roots)
    : host(host), pool(pool), sprite_class(sprite_class), roots(roots) {
    mrb_state* mrb = host->get_mrb();
    // Filled by position, so this order must match the order of the fields in Symbols.
    symbols = Symbols{mrb_intern_lit(mrb, "zolta_sprite_key"), mrb_intern_lit(mrb, "@id"),
                      mrb_intern_lit(mrb, "@destroyed"),       mrb_intern_lit(mrb, "@pair"),
                      mrb_intern_lit(mrb, "event"),            mrb_intern_lit(mrb, "variable"),
                      mrb_intern_lit(mrb, "commands"),         mrb_intern_lit(mrb, "motion"),
                      mrb_intern_lit(mrb, "animation"),        mrb_intern_lit(mrb, "sprite_table"),
                      mrb_intern_lit(mrb, "on_step"),          mrb_intern_lit(mrb, "on_click"),
                      mrb_intern_lit(mrb, "on_touch_down"),    mrb_intern_lit(mrb, "on_touch_move"),
                      mrb_intern_lit(mrb, "on_touch_up"),      mrb_intern_lit(mrb, "on_collision")};
}

mrb_value Context::enter(const boost::shared_ptr<Behavior>& behavior) {
    uint32_t index = 0;
    if (!free_slots.empty()) {
        index = free_slots.back();
        free_slots.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    Slot& slot = slots[index];
    slot.behavior = behavior.get();
    slot.alive = behavior;
    behavior->slot = index;
    // Index in the high 32 bits, generation in the low ones: slot 2 at generation 3 gives 2 *
    // 4294967296 + 3 = 8589934595.
    return mrb_fixnum_value(static_cast<mrb_int>((static_cast<uint64_t>(index) << 32) | slot.generation));
}

void Context::leave(Behavior& behavior) {
    // The pointer check makes a second leave() harmless and protects a slot that now belongs to
    // another behaviour.
    if (behavior.slot >= slots.size() || slots[behavior.slot].behavior != &behavior) return;
    Slot& slot = slots[behavior.slot];
    // Raising the generation is what retires the old key: one made at generation 3 no longer
    // matches 4.
    slot = Slot{nullptr, boost::weak_ptr<Behavior>(), slot.generation + 1};
    free_slots.push_back(behavior.slot);
    behavior.slot = Behavior::no_slot;
}

Context::Behavior* Context::find(const mrb_value& key) const {
    if (!mrb_integer_p(key) || mrb_integer(key) < 0) return nullptr;
    const uint64_t value = static_cast<uint64_t>(mrb_integer(key));
    const uint64_t index = value >> 32;
    if (index >= slots.size()) return nullptr;
    const Slot& slot = slots[index];
    // The weak pointer covers a behaviour destroyed without leave(). The result is a plain pointer
    // and does not keep the behaviour alive.
    if (slot.generation != static_cast<uint32_t>(value) || slot.alive.expired()) return nullptr;
    return slot.behavior;
}

}  // namespace zlt::game_basic
