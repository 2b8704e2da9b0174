/*
 * Maps the interned names of sprite commands to the functions that carry them out for one List
 * type. init fills the table from an interpreter, and find then turns the symbol of an entry's
 * name into a function to call with the list and that entry. Until init has run, find gives
 * nullptr for the built-in names.
 */
#pragma once
#include <mruby.h>

#include <map>
#include <string>

#include "game_basic/sprite_command/game_basic_mruby_sprite_command_executor_animation_template.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_executor_move_template.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_executor_move_time_template.h"

namespace zlt::game_basic {

// The table of sprite commands by interned name. A command function returns
// nonzero when its entry is done, 0 to be called again next frame.
template <class List>
class Game_basic_mruby_sprite_command_list_executor_template {
public:
    using Function = int (*)(List*, mrb_value entry);

    virtual ~Game_basic_mruby_sprite_command_list_executor_template() = default;

    // A symbol has meaning only in the interpreter that interned it, so lookups must use symbols
    // of this same mrb. mrb_intern_cstr copies the text, so name may be a temporary. Registering a
    // name a second time replaces its function.
    void register_function(mrb_state* mrb, const std::string& name, Function function) {
        functions[mrb_intern_cstr(mrb, name.c_str())] = function;
    }

    // Returns 1 once the table is filled, or 0 for a null interpreter, which leaves the table as
    // it was.
    int init(mrb_state* mrb) {
        if (mrb == nullptr) return 0;
        using Move = Game_basic_mruby_sprite_command_executor_move_template<List>;
        using Move_time = Game_basic_mruby_sprite_command_executor_move_time_template<List>;
        using Animation = Game_basic_mruby_sprite_command_executor_animation_template<List>;
        // These strings are what scripts write under :name, so changing one breaks the scripts
        // that use it.
        register_function(mrb, "move", &Move::move);
        register_function(mrb, "rotation", &Move::rotation);
        register_function(mrb, "scale", &Move::scale);
        register_function(mrb, "move_by", &Move::move_by);
        register_function(mrb, "rotation_by", &Move::rotation_by);
        register_function(mrb, "scale_by", &Move::scale_by);
        register_function(mrb, "move_frame", &Move_time::move_frame);
        register_function(mrb, "rotation_frame", &Move_time::rotation_frame);
        register_function(mrb, "scale_frame", &Move_time::scale_frame);
        register_function(mrb, "move_frame_by", &Move_time::move_frame_by);
        register_function(mrb, "rotation_frame_by", &Move_time::rotation_frame_by);
        register_function(mrb, "scale_frame_by", &Move_time::scale_frame_by);
        register_function(mrb, "wait_motion", &Move::wait_motion);
        register_function(mrb, "wait_frame_motion", &Move::wait_frame_motion);
        register_function(mrb, "move_dir", &Move_time::move_dir);
        register_function(mrb, "rotation_dir", &Move_time::rotation_dir);
        register_function(mrb, "scale_dir", &Move_time::scale_dir);
        register_function(mrb, "loop", &Move::loop);
        register_function(mrb, "proc_call", &Move::proc_call);
        register_function(mrb, "copy_rect", &Animation::copy_rect);
        register_function(mrb, "src_size", &Animation::src_size);
        register_function(mrb, "dest_size", &Animation::dest_size);
        register_function(mrb, "offset", &Animation::offset);
        register_function(mrb, "wait_animation", &Animation::wait_animation);
        register_function(mrb, "wait_frame_animation", &Animation::wait_frame_animation);
        return 1;
    }

    // Gives nullptr for an unknown name, so the caller must test the result before calling it. A
    // miss adds no entry to the map, as operator[] would.
    Function find(mrb_sym name) const {
        auto found = functions.find(name);
        return found == functions.end() ? nullptr : found->second;
    }

    std::map<mrb_sym, Function> functions;
};

}  // namespace zlt::game_basic
