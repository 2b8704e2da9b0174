/*
 * Connects one sprite to its script. Each step runs the sprite's command lists, its running steps
 * and its on_step handler, while touches and collisions look up a handler in the sprite's table;
 * fire then starts that handler in a new fiber under protection. Destruction takes two stages:
 * destroy_sprite only marks the sprite and its children, and the next on_step of each script
 * behaviour calls remove, which lets go of the script values. A nil table means that removal has
 * happened, and the event entry points test for it before doing anything else.
 */
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"

#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <iterator>

#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/sprite/game_basic_object_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "world/world_scene.h"

namespace zlt::game_basic {

namespace {

using Behavior = Game_basic_object_mruby_sprite_behavior;
using Utility = Game_basic_mruby_common_sprite_utility;
using World_object = world::World_scene::World_object;

// The script behaviour of a live sprite behind a world object, or null.
Behavior* live_behavior_of(const World_object* object) {
    // A script behaviour sits inside a wrapper, so two casts are needed. An object without the
    // wrapper, or with another kind of inner behaviour, gives null just as a dying one does.
    if (object == nullptr || !object->reference.is_available() || object->destroy_called != 0) return nullptr;
    auto* wrapper = dynamic_cast<Game_basic_object_sprite_behavior*>(object->behavior.get());
    Behavior* behavior = wrapper != nullptr ? dynamic_cast<Behavior*>(wrapper->inner.get()) : nullptr;
    return behavior != nullptr && behavior->is_live() ? behavior : nullptr;
}

// A second call does nothing, because the flag is already set. The record is flagged even if it
// has no script behaviour.
void mark(mrb_state* mrb, Game_basic_object_sprite_info* info) {
    if (info == nullptr || info->destroyed != 0) return;
    if (Behavior* behavior = Behavior::of(info)) Utility::mark_destroyed(mrb, behavior->sprite);
    info->destroyed = 1;
}

}  // namespace

Behavior* Behavior::of(const Game_basic_object_sprite_info* info) {
    return info != nullptr ? dynamic_cast<Behavior*>(info->behavior.get()) : nullptr;
}

// False as soon as the sprite is marked, although its table stays until on_step removes it.
bool Behavior::is_live() const { return !mrb_nil_p(table) && sprite_info != nullptr && sprite_info->destroyed == 0; }

// Two look-ups: the sprite's table gives the Hash of handlers, and that gives the handler for this
// event. After removal the answer is nil, which callers read as no handler.
mrb_value Behavior::get_handler(mrb_sym event_name) const {
    if (mrb_nil_p(table) || host == nullptr) return mrb_nil_value();
    mrb_state* mrb = host->get_mrb();
    return Utility::fetch(mrb, Utility::fetch_hash(mrb, table, context->symbols.event), event_name);
}

// make_event runs only once a handler and the fiber class are known, so an event nobody handles
// costs no object. It runs inside the protection, so a raise in an event's constructor is
// contained too.
template <class Make>
void Behavior::fire(mrb_sym event_name, const char* what, Make make_event) {
    const mrb_value handler = get_handler(event_name);
    RClass* fiber = host->get_fiber_class();
    if (mrb_nil_p(handler) || fiber == nullptr) return;
    mrb_state* mrb = host->get_mrb();
    // The fiber's constructor takes a call-back id. An event needs no follow-up, so the id stands
    // for a function that does nothing.
    const int id = host->add_int_callback(&Game_basic_object_mruby::do_nothing);
    const int previous = host->set_fiber_mode(1);
    const bool ran = Game_basic_mruby_protect::call(*host, what, [&] {
        // The step and collision events are kept and passed to fire again and again; the copy
        // gives each fiber an event object of its own.
        mrb_value copy = mrb_obj_dup(mrb, make_event());
        mrb_value arguments[3] = {handler, mrb_fixnum_value(id), mrb_ary_new_from_values(mrb, 1, &copy)};
        mrb_funcall_argv(mrb, mrb_obj_value(fiber), mrb_intern_lit(mrb, "new"), 3, arguments);
    });
    // Reached after a raise as well, since the protected call returns, so the mode never stays
    // changed.
    host->set_fiber_mode(previous);
    // Its fiber never reaches the call-back.
    Game_basic_object_mruby::Function dropped;
    if (!ran) host->take_int_callback(id, dropped);
}

// The flag is tested anew before each stage because any stage can run a script that destroys the
// sprite. If a command list does so, the steps and the handler are skipped and remove follows in
// this same call.
void Behavior::on_step() {
    if (mrb_nil_p(table) || host == nullptr || host->is_stopping()) return;
    if (sprite_info->destroyed == 0) run_lists();
    if (sprite_info->destroyed == 0) run_steps();
    if (sprite_info->destroyed == 0) fire(context->symbols.on_step, "on_step", [this] { return step_event; });
    if (sprite_info->destroyed != 0) remove();
}

void Behavior::run_lists() {
    // Most useful for idle sprites: with no current list the protected call is not entered.
    if (current_event_list == nullptr && current_motion_list == nullptr && current_animation_list == nullptr) return;
    // One sprite's failing list costs the others nothing.
    Game_basic_mruby_protect::call(*host, "sprite commands", [this] {
        // Read afresh: a command may start another list of the kind.
        if (current_event_list != nullptr) current_event_list->run();
        // All three lists share one protected call, so a raise in the event list also skips the
        // motion and animation lists for this step.
        if (current_motion_list != nullptr) current_motion_list->run();
        if (current_animation_list != nullptr) current_animation_list->run();
    });
}

void Behavior::run_steps() {
    // The following position is taken before the step runs, because erasing the entry makes its
    // iterator invalid. The copied pointer keeps the step alive while it runs, even if its entry
    // is replaced meanwhile. A false result means the step is over.
    for (auto it = steps.begin(); it != steps.end();) {
        auto next = std::next(it);
        boost::shared_ptr<List::Step> step = it->second;
        if (!step->run()) steps.erase(it);
        it = next;
    }
}

void Behavior::remove() {
    mrb_state* mrb = host->get_mrb();
    // Values made here would otherwise stay in the collector's arena when no script call is there
    // to reset it.
    const int arena = mrb_gc_arena_save(mrb);
    Utility::mark_destroyed(mrb, sprite);
    table = mrb_nil_value();
    context->leave(*this);
    // The record's own id: the script may have changed @id.
    const int id = sprite_info->id;
    Game_basic_object_sprite_pool* pool = context->pool;
    // count comes first because indexing the map with a missing id would insert an entry. A sprite
    // whose object has already gone is not queued again.
    if (pool->sprites.count(id) != 0 && pool->sprites[id].object.is_available()) {
        pool->queue.push_back(Game_basic_object_sprite_pool::Sprite_create_delete_info{id, nullptr});
        const mrb_value sprite_table =
            Utility::get_common(*Game_basic_mruby_common_state::attached(host), context->symbols.sprite_table);
        // A script may have replaced or frozen the table; deleting from a frozen Hash would raise
        // and skip the clean-up below.
        if (mrb_hash_p(sprite_table) && !mrb_frozen_p(mrb_basic_ptr(sprite_table)))
            mrb_hash_delete_key(mrb, sprite_table, mrb_fixnum_value(id));
    }
    // Nothing of the sprite is read from here on: its values may go.
    mrb_hash_delete_key(mrb, mrb_obj_value(context->roots), mrb_fixnum_value(id));
    mrb_gc_arena_restore(mrb, arena);
}

void Behavior::on_touch_down(framework::Event_touch& touch) {
    if (mrb_nil_p(table) || host->is_stopping()) return;
    // A click fires on the press, not on the release, and on_touch_down follows it, so one press
    // can start two fibers.
    if (!mrb_nil_p(get_handler(context->symbols.on_click))) {
        mrb_state* mrb = host->get_mrb();
        fire(context->symbols.on_click, "on_click",
             [this, mrb] { return mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonEventClick"), 1, &sprite); });
        // The touch counts as handled because a handler exists, whether or not its fiber could be
        // started.
        touch.unhandled = 0;
    }
    touch_down_call("on_touch_down", touch);
}

void Behavior::on_touch_move(framework::Event_touch& touch) { touch_move_call("on_touch_move", touch); }

void Behavior::on_touch_up(framework::Event_touch& touch) { touch_up_call("on_touch_up", touch); }

void Behavior::touch_down_call(const char* event_name, framework::Event_touch& touch) {
    touch_call(context->symbols.on_touch_down, event_name, "ZoltaCommonEventTouchDown", touch);
}

void Behavior::touch_move_call(const char* event_name, framework::Event_touch& touch) {
    touch_call(context->symbols.on_touch_move, event_name, "ZoltaCommonEventTouchMove", touch);
}

void Behavior::touch_up_call(const char* event_name, framework::Event_touch& touch) {
    touch_call(context->symbols.on_touch_up, event_name, "ZoltaCommonEventTouchUp", touch);
}

// Makes the checks for all three touch events, which is why the move and up entry points have
// none. Capturing touch by reference is sound since fire calls the lambda before it returns.
// Without a handler, unhandled is left as it was.
void Behavior::touch_call(mrb_sym event_name, const char* what, const char* class_name,
                          framework::Event_touch& touch) {
    if (mrb_nil_p(table) || host->is_stopping() || mrb_nil_p(get_handler(event_name))) return;
    mrb_state* mrb = host->get_mrb();
    fire(event_name, what, [this, mrb, class_name, &touch] {
        mrb_value arguments[3] = {sprite, mrb_fixnum_value(touch.x), mrb_fixnum_value(touch.y)};
        return mrb_obj_new(mrb, mrb_class_get(mrb, class_name), 3, arguments);
    });
    touch.unhandled = 0;
}

void Behavior::on_collision(world::World_object_event_collision& event) {
    if (mrb_nil_p(table) || host->is_stopping() || mrb_nil_p(get_handler(context->symbols.on_collision))) return;
    mrb_state* mrb = host->get_mrb();
    // Either side is nil when its sprite is already marked, so a handler must expect nil. The
    // other side is also nil when it is no script sprite.
    const mrb_value self = is_live() ? sprite : mrb_nil_value();
    Behavior* other_behavior = live_behavior_of(event.other);
    const mrb_value other = other_behavior != nullptr ? other_behavior->sprite : mrb_nil_value();
    fire(context->symbols.on_collision, "on_collision", [this, mrb, self, other] {
        // The library's Array, written in place; a script may have replaced it.
        mrb_value pair = mrb_iv_get(mrb, collision_event, context->symbols.pair);
        // With a replaced or frozen pair the write is skipped and the handler still runs, with
        // whatever the event holds.
        if (mrb_array_p(pair) && !mrb_frozen_p(mrb_basic_ptr(pair))) {
            mrb_ary_set(mrb, pair, 0, self);
            mrb_ary_set(mrb, pair, 1, other);
        }
        return collision_event;
    });
}

// Marks only; the objects go later, when each behaviour's on_step sees the flag. An already marked
// sprite returns at once, and its children are not walked again.
void Behavior::destroy_sprite(mrb_state* mrb, Game_basic_object_sprite_info* info) {
    if (info == nullptr || info->destroyed != 0) return;
    if (info->object.is_available()) {
        // Post-order: every object after its children, the sprite's own last.
        const world::World_scene::Reference root = info->object;
        world::World_scene::Object_tree::Traverser walker(root);
        while (!walker.is_end()) {
            walker.move_next();
            // With root R, its child A and A's child B, B is marked first, then A. The index test
            // leaves R out, and the call after the loop marks it.
            if (walker.state == 1 && walker.current.index != root.index)
                mark(mrb, Game_basic_object_sprite_info::get_info(walker.current));
        }
    }
    mark(mrb, info);
}

void Behavior::start_command_list(List_map& lists, mrb_sym list_name) {
    auto found = lists.find(list_name);
    // An unknown name changes nothing, so the list running now goes on.
    if (found == lists.end()) return;
    List** current = &lists == &event_lists       ? &current_event_list
                     : &lists == &motion_lists    ? &current_motion_list
                     : &lists == &animation_lists ? &current_animation_list
                                                  : nullptr;
    // The old list is stopped before the new one is requested. The order matters when both are the
    // same list: it ends with running 0 and start_requested 1, so it starts over.
    if (current != nullptr && *current != nullptr) (*current)->running = 0;
    found->second.start_requested = 1;
    if (current != nullptr) *current = &found->second;
}

// Null for any other symbol, so the caller must test the result before using it.
Behavior::List_map* Behavior::lists_of(mrb_sym type) {
    if (type == context->symbols.event) return &event_lists;
    if (type == context->symbols.motion) return &motion_lists;
    if (type == context->symbols.animation) return &animation_lists;
    return nullptr;
}

Behavior::List& Behavior::build_list(List_map& lists, mrb_sym list_name, const mrb_value& commands) {
    const mrb_int kind = &lists == &event_lists ? 0 : &lists == &motion_lists ? 1 : 2;
    // An existing name reuses its entry, so the list is rebuilt in place and the resets below stop
    // it if it was running.
    List& list = lists[list_name];
    list.host = host;
    list.info = sprite_info;
    list.executor = Game_basic_mruby_common_state::attached(host)->command_list_executor.get();
    // The kind sits above the 32 bits of the name, so equal names in different kinds get different
    // keys: name 5 gives 5 for events, 4294967301 for motions and 8589934597 for animations. This
    // needs a 64-bit mrb_int.
    list.set_commands(commands, holder, mrb_fixnum_value((kind << 32) | static_cast<mrb_int>(list_name)));
    list.sprite = sprite;
    list.steps = &steps;
    list.index = 0;
    list.running = 0;
    // A built list stays idle until start_command_list asks for it.
    list.start_requested = 0;
    return list;
}

}  // namespace zlt::game_basic
