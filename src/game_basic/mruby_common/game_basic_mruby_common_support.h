#pragma once
#include <mruby.h>

#include <string>

struct RObject;

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// What the game, scene, loader and save-data methods share: the string form
// of a value, the calling project's key, the common table and the run of a
// loading block. Binding files only.
class Game_basic_mruby_common_support {
public:
    // The bytes of a String.
    static std::string text(mrb_value string);
    // A String as it is, else its to_str when it answers to it, else its to_s.
    static std::string string_form(mrb_state* mrb, mrb_value value);
    static mrb_value symbol(mrb_state* mrb, const std::string& name);
    static mrb_value string(mrb_state* mrb, const std::string& text);
    static std::string symbol_name(mrb_state* mrb, mrb_sym symbol);
    // Ids from scripts are 64-bit: one outside int names nothing.
    static bool fits_int(mrb_int value);

    // The calling project: its id in decimal, or, for a system project (id
    // 0), "0 " and its name; with_zero false leaves out the "0 ".
    static std::string project_key(mrb_state* mrb, bool with_zero = true);

    // An object the engine keeps for the interpreter's life.
    static RObject* keep_for_life(mrb_state* mrb, mrb_value object);
    // ZoltaCommonTable[name].
    static mrb_value table_get(const Game_basic_mruby_common_state& state, const char* name);
    static void table_set(const Game_basic_mruby_common_state& state, const char* name, mrb_value value);
    // An instance variable of the game object (nil while the host stops).
    static mrb_value game_variable(const Game_basic_mruby_common_state& state, const char* name);

    // A loading block's call-back: calls block(loader) (a raise is
    // reported), leaves add_library refused, takes `key` out of `events`
    // and answers whether no loading block is pending there any more.
    static bool run_loading_block(Game_basic_mruby_common_state& state, mrb_value block, mrb_value loader,
                                  mrb_value events, const std::string& key, int allow_library);
};

}  // namespace zlt::game_basic
