#include "game_basic/mruby_common/game_basic_mruby_common_game_file.h"

#include <mruby.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <memory>
#include <string>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/game_basic_json_utility.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/resource_reader.h"

namespace zlt::game_basic {

namespace {

using Data_object = Game_basic_object_data;
using Host = Game_basic_object_mruby;
using Method = Game_basic_mruby_method;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;

// The data-name rule for file names; an empty name passes here and is
// refused by the save-data object, as success false.
void file_name_check(const std::string& name) {
    std::string message;
    if (!name.empty() && !Data_object::check_file_name(name, message)) throw Game_basic_mruby_error(message);
}

// The string form of options[name] when given and neither nil nor false.
std::string option(mrb_state* mrb, mrb_value options, const char* name, const std::string& otherwise) {
    if (!mrb_hash_p(options)) return otherwise;
    mrb_value value = mrb_hash_get(mrb, options, Support::symbol(mrb, name));
    return mrb_test(value) ? Support::string_form(mrb, value) : otherwise;
}

mrb_value save_data(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value file = mrb_nil_value();
    mrb_value value = mrb_nil_value();
    mrb_value options = mrb_nil_value();
    mrb_get_args(mrb, "So|o", &file, &value, &options);
    const std::string name = Support::text(file);
    file_name_check(name);
    // One line and its end, as the files have always been.
    const std::string text = Game_basic_json_utility::write(
                                 Game_basic_mruby_utility::convert_to_json_object_symbol_encode_internal(mrb, value)) +
                             "\n";
    state->loader_work_pending = 1;
    state->get_root_scene()->get_default_object<Data_object>()->add_save_data(
        name, text, option(mrb, options, "scope", "private"));
    return self;
}

mrb_value load_data(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym data_name = 0;
    mrb_value file = mrb_nil_value();
    mrb_value options = mrb_nil_value();
    mrb_get_args(mrb, "nS|o", &data_name, &file, &options);
    const std::string name = Support::text(file);
    file_name_check(name);
    state->loader_work_pending = 1;
    state->get_root_scene()->get_default_object<Data_object>()->add_load_data(
        Support::symbol_name(mrb, data_name), name, "local", option(mrb, options, "scope", "private"),
        option(mrb, options, "project_id", ""));
    return self;
}

// add_library is refused inside the block.
mrb_value load_wait(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "&", &block);
    mrb_value loader = Support::game_variable(*state, "@loader");
    state->add_library_allowed = 0;
    if (!mrb_nil_p(block)) Game_basic_mruby_protect::funcall(state->host, block, "call", 1, &loader);
    state->add_library_allowed = 0;
    Game_basic_mruby_common_loader::load(*state);
    return self;
}

mrb_value get_readme_text(mrb_state* mrb, mrb_value) {
    if (State::of(mrb) == nullptr) return mrb_nil_value();
    return Support::string(mrb, system::Resource_reader().read_string("text/readme.txt"));
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<save_data>("ZoltaCommonLoader", "save_data", instance, MRB_ARGS_REQ(2) | MRB_ARGS_OPT(1), script),
    Method::row<load_data>("ZoltaCommonLoader", "load_data", instance, MRB_ARGS_REQ(2) | MRB_ARGS_OPT(1), script),
    Method::row<load_wait>("ZoltaCommonGame", "load_wait", instance, MRB_ARGS_BLOCK(), script),
};
const Method start_menu_methods[] = {
    Method::row<get_readme_text>("ZoltaCommonGame", "get_readme_text", instance, MRB_ARGS_ANY(), script),
};

}  // namespace

bool Game_basic_mruby_common_game_file::init_always(Game_basic_mruby_common_state& state) {
    mrb_state* mrb = state.get_mrb();
    mrb_value game = Support::table_get(state, "game_value");
    if (mrb_nil_p(game)) return false;
    mrb_iv_set(mrb, game, mrb_intern_lit(mrb, "@loaded_data"), mrb_hash_new(mrb));
    mrb_iv_set(mrb, game, mrb_intern_lit(mrb, "@loaded_data_result"), mrb_hash_new(mrb));
    return Method::define(mrb, methods);
}

bool Game_basic_mruby_common_game_file::init_start_menu(Game_basic_mruby_common_state& state) {
    return Method::define(state.get_mrb(), start_menu_methods);
}

}  // namespace zlt::game_basic
