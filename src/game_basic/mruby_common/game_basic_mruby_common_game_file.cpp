/*
 * Turns a script's save and load requests into entries of the save-data object, which the loader
 * works off at its next load. Both paths check the file name before they record anything, then
 * raise loader_work_pending so that this load goes through a full wait. What was read, and how
 * each entry ended, comes back through the two Hashes that init_always puts on the game object.
 * The loader fills them under the data name.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_game_file.h"

#include <mruby/hash.h>
#include <mruby/variable.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_memory_error.h"
#include "game_basic/mruby/game_basic_mruby_save_text.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/logger.h"
#include "system/memory_charge.h"

namespace zlt::game_basic {

namespace {

using Data_object = Game_basic_object_data;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using system::Log_type;
using system::Logger;

// The data-name rule for file names; an empty name passes here and is
// refused by the save-data object, as success false.
void file_name_check(const std::string& name) {
    std::string message;
    if (!name.empty() && !Data_object::check_file_name(name, message)) throw Game_basic_mruby_error(message);
}

// The string form of options[name] when given and neither nil nor false.
std::string option(mrb_state* mrb, mrb_value options, const char* name, const std::string& otherwise) {
    // Omitted options arrive as nil and take the default here, as does anything else that is no
    // Hash.
    if (!mrb_hash_p(options)) return otherwise;
    mrb_value value = mrb_hash_get(mrb, options, Support::symbol(mrb, name));
    // Both {} and {scope: nil} give "private" where that is the default.
    return mrb_test(value) ? Support::string_form(mrb, value) : otherwise;
}

}  // namespace

bool Game_basic_mruby_common_game_file::init_always(State& state) {
    mrb_state* mrb = state.get_mrb();
    mrb_value game = Support::table_get(state, "game_value");
    if (mrb_nil_p(game)) return false;
    // The loader skips a result Hash that is missing, so both must exist before the first load. As
    // instance variables of the game object they live as long as it does.
    mrb_iv_set(mrb, game, mrb_intern_lit(mrb, "@loaded_data"), mrb_hash_new(mrb));
    mrb_iv_set(mrb, game, mrb_intern_lit(mrb, "@loaded_data_result"), mrb_hash_new(mrb));
    return true;
}

void Game_basic_mruby_common_game_file::save(State& state, const std::string& file, mrb_value value,
                                             mrb_value options) {
    mrb_state* mrb = state.get_mrb();
    file_name_check(file);
    Data_object* data = state.get_root_scene()->get_default_object<Data_object>();
    const uint64_t limit = data->get_save_value_bytes();
    std::string text;
    uint64_t size = 0;
    // Encoding happens now, not in the job, so changes the script makes to the value after this
    // call do not reach the file. When the value does not fit, size serves the message below.
    const bool fits = Game_basic_mruby_save_text::encode(mrb, value, limit, text, size);
    state.loader_work_pending = 1;
    const std::string scope = option(mrb, options, "scope", "private");
    if (fits) {
        // Held until its job has written it: the game's budget carries it.
        system::Memory_charge charge(data->get_memory_budget());
        // A text within the file limit can still exceed the game's memory budget; that raises, and
        // no entry is added.
        if (!charge.set(text.size()))
            throw Game_basic_mruby_memory_error(Data_object::too_large_text("save", file, text.size()),
                                                *data->get_memory_budget());
        data->add_save_data(file, std::move(text), scope, std::move(charge));
        return;
    }
    const std::string message = Data_object::too_large("save", file, size, limit);
    Logger::log(Log_type::Error, message);
    // An oversized value does not raise: the refusal is recorded under the file name and the
    // script goes on.
    data->refuse_save_data(file, message);
}

void Game_basic_mruby_common_game_file::load(State& state, mrb_sym data_name, const std::string& file,
                                             mrb_value options) {
    mrb_state* mrb = state.get_mrb();
    file_name_check(file);
    state.loader_work_pending = 1;
    Data_object* data = state.get_root_scene()->get_default_object<Data_object>();
    // The symbol's text is the entry's data name; the loader makes a symbol of it again as the key
    // of both result Hashes.
    data->add_load_data(
        Support::symbol_name(mrb, data_name), file, "local", option(mrb, options, "scope", "private"),
        option(mrb, options, "project_id", ""));
}

}  // namespace zlt::game_basic
