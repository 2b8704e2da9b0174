#pragma once
#include <mruby.h>

#include <string>

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Save data: what the loader's save_data and load_data record for the next
// load, and the game object's @loaded_data and @loaded_data_result that the
// load fills. Binding files only.
class Game_basic_mruby_common_game_file {
public:
    // Main thread, inside the API root's protection: the two Hashes.
    static bool init_always(Game_basic_mruby_common_state& state);

    // Script thread, inside a method (they may raise): `value` in the
    // save-data encoding as the file `file` of options[:scope] ("private"
    // unless given); and the file `file` to be read into @loaded_data under
    // `data_name`, from options[:scope] and options[:project_id]. A file name
    // outside the data-name rule raises; an empty one is refused by the
    // save-data object, as success false.
    static void save(Game_basic_mruby_common_state& state, const std::string& file, mrb_value value,
                     mrb_value options);
    static void load(Game_basic_mruby_common_state& state, mrb_sym data_name, const std::string& file,
                     mrb_value options);
};

}  // namespace zlt::game_basic
