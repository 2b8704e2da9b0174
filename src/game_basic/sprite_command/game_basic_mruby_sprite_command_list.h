#pragma once
#include <mruby.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>

#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_base.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_type.h"

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_object_sprite_info;
template <class List>
class Game_basic_mruby_sprite_command_list_executor_template;

// One named list of a script sprite's commands: a script Array of Hashes,
// each naming a command under :name. Run once per script frame on the script
// thread; a command that is not done keeps the list on its entry until the
// next frame. Every call of the list into script code (Procs, to_f, to_i)
// is protected: a raise is reported once and the value reads as 0.
class Game_basic_mruby_sprite_command_list {
public:
    using Step = Game_basic_mruby_sprite_command_step_base;
    using Step_type = Game_basic_mruby_sprite_command_step_type;
    using Step_map = std::map<Step_type::Enum, boost::shared_ptr<Step>>;
    using Executor = Game_basic_mruby_sprite_command_list_executor_template<Game_basic_mruby_sprite_command_list>;

    virtual ~Game_basic_mruby_sprite_command_list();

    void run();
    // Replaces the sprite's step of the same type; a null step is ignored.
    void set_step(const boost::shared_ptr<Step>& step);

    // Arguments of a command. A Proc is called with the sprite, in fiber mode 2.
    float mrb_value_to_float(mrb_state* mrb, const mrb_value& value);
    int mrb_value_to_int(mrb_state* mrb, const mrb_value& value);
    // The same without calling a Proc (its to_i fails: 0).
    int plain_to_int(const mrb_value& value);
    // For a script method's arguments: a Float or Integer as it is (Integers
    // clamped to int, Floats truncated for to_int), anything else through its
    // to_f or to_i, whose raise goes on to the method's caller
    // (Game_basic_mruby_protect::for_caller); a result that is no number is 0.
    static float to_float(Game_basic_object_mruby* host, const mrb_value& value);
    static int to_int(Game_basic_object_mruby* host, const mrb_value& value);

    // entry[key] (nil when the entry is no Hash) and array[i] (nil when no Array).
    mrb_value get_value(const mrb_value& entry, const char* key) const;
    mrb_value get_element(const mrb_value& array, int i) const;
    float get_float(const mrb_value& entry, const char* key) {
        return mrb_value_to_float(get_mrb(), get_value(entry, key));
    }
    int get_int(const mrb_value& entry, const char* key) { return mrb_value_to_int(get_mrb(), get_value(entry, key)); }

    // proc.call(sprite) with the fiber mode at 2 during the call; a raised
    // exception is reported and cleared. Sets `failed` when it raised.
    mrb_value call_proc(const mrb_value& proc, bool* failed = nullptr);
    // Counts of frame-timed steps: below 1 runs as 1 frame (a count of 0
    // would divide by zero and, counted down unsigned, never end). Logged.
    uint32_t frame_count(int frames, const char* command) const;
    // Counts of frame waits (frames + 1): below 0 waits as 0, done at once. Logged.
    uint32_t wait_count(int frames, const char* command) const;

    // `array` becomes the list's commands, kept reachable from `holder` (a
    // Hash the engine roots) under `key`: the script's own Hashes may drop
    // it while the list still reads it.
    void set_commands(const mrb_value& array, const mrb_value& holder, const mrb_value& key);

    mrb_state* get_mrb() const;

    // The list calls script Procs through the host.
    Game_basic_object_mruby* host = nullptr;
    Game_basic_object_sprite_info* info = nullptr;
    Executor* executor = nullptr;
    mrb_value commands = mrb_nil_value();
    mrb_value sprite = mrb_nil_value();
    // Owned by the sprite's behaviour, shared by all its lists.
    Step_map* steps = nullptr;
    int index = 0;
    int loop = 0;
    int running = 0;
    int start_requested = 0;
};

}  // namespace zlt::game_basic
