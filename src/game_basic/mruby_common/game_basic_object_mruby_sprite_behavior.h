#pragma once
#include <mruby.h>

#include <cstdint>
#include <map>
#include <string>

#include "framework/event_touch.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "world/world_object_behavior_base.h"
#include "world/world_object_event_collision.h"

namespace zlt::game_basic {

class Game_basic_mruby_common_sprite_context;
class Game_basic_object_mruby;
class Game_basic_object_sprite_info;

// The script side of a script sprite in the script world, the `inner` of
// its object's wrapper behaviour: runs the sprite's command lists and steps,
// turns steps, touches and collisions into script event fibers, and removes
// the sprite at its first step after it was destroyed. Script thread only.
//
// Its script values are rooted in `holder`, which the engine keeps under the
// sprite id in its own root until the removal; scripts may drop every Hash
// of theirs. Nothing here touches the interpreter outside a script frame or
// a script call: the destructor runs when the worlds go, perhaps after the
// interpreter.
class Game_basic_object_mruby_sprite_behavior : public world::World_object_behavior_base {
public:
    using List = Game_basic_mruby_sprite_command_list;
    using List_map = std::map<mrb_sym, List>;
    using Step_map = List::Step_map;

    void on_step() override;
    void on_touch_down(framework::Event_touch& touch) override;
    void on_touch_move(framework::Event_touch& touch) override;
    void on_touch_up(framework::Event_touch& touch) override;
    void on_collision(world::World_object_event_collision& event) override;

    void touch_down_call(const char* name, framework::Event_touch& touch);
    void touch_move_call(const char* name, framework::Event_touch& touch);
    void touch_up_call(const char* name, framework::Event_touch& touch);

    // Marks the record's sprite and every sprite below it destroyed, each
    // after its children; each removes itself at its next step.
    static void destroy_sprite(mrb_state* mrb, Game_basic_object_sprite_info* info);
    // The named list of `lists` becomes the current one of its kind,
    // starting from its first command; nothing when it has no such list.
    void start_command_list(List_map& lists, mrb_sym name);
    // The script behaviour of a record, or null.
    static Game_basic_object_mruby_sprite_behavior* of(const Game_basic_object_sprite_info* info);

    // The list map of :event, :motion or :animation; null for another type.
    List_map* lists_of(mrb_sym type);
    // (Re)builds the list `name` of `lists` on `commands` in place (a
    // running list stops; its loop flag stays) and roots the Array.
    List& build_list(List_map& lists, mrb_sym name, const mrb_value& commands);
    // table[:event][name]; nil when there is none or the sprite is removed.
    mrb_value get_handler(mrb_sym name) const;
    // Still has its table and a record that is not destroyed.
    bool is_live() const;

    List_map event_lists;
    List_map motion_lists;
    List_map animation_lists;
    List* current_event_list = nullptr;
    List* current_motion_list = nullptr;
    List* current_animation_list = nullptr;
    Game_basic_object_mruby* host = nullptr;
    std::string name;
    // The per-sprite table; nil once the sprite is removed.
    mrb_value table = mrb_nil_value();
    Game_basic_object_sprite_info* sprite_info = nullptr;
    mrb_value sprite = mrb_nil_value();
    Step_map steps;
    // The event objects each step and collision event copies.
    mrb_value step_event = mrb_nil_value();
    mrb_value collision_event = mrb_nil_value();
    // The engine's Hash of this sprite's script values, which the context's
    // root Hash holds under the sprite id until the removal.
    mrb_value holder = mrb_nil_value();
    Game_basic_mruby_common_sprite_context* context = nullptr;
    // Its slot in the context's index until the removal.
    static constexpr uint32_t no_slot = UINT32_MAX;
    uint32_t slot = no_slot;

private:
    void run_lists();
    void run_steps();
    void remove();
    // Fires the handler of `name` (`what` in reports), when there is one,
    // with a copy of make_event().
    template <class Make>
    void fire(mrb_sym name, const char* what, Make make_event);
    void touch_call(mrb_sym name, const char* what, const char* class_name, framework::Event_touch& touch);
};

}  // namespace zlt::game_basic
