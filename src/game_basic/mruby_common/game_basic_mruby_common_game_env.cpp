#include "game_basic/mruby_common/game_basic_mruby_common_game_env.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "game_basic/game_basic_start_value.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/game_basic_root_scene.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
mrb_value symbol(mrb_state* mrb, const char* name) { return mrb_symbol_value(mrb_intern_cstr(mrb, name)); }

// "major.minor" of the kernel release ("6.1.0-18-amd64" gives "6.1").
std::string os_version() {
    utsname names{};
    unsigned major = 0;
    unsigned minor = 0;
    if (uname(&names) == 0) std::sscanf(names.release, "%u.%u", &major, &minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

// Answers while the host stops, too.
mrb_value env(mrb_state* mrb, mrb_value) {
    Game_basic_mruby_common_state* state = Game_basic_mruby_common_state::attached(mrb);
    if (state == nullptr || state->common_table == nullptr) return mrb_nil_value();
    return mrb_hash_get(mrb, mrb_obj_value(state->common_table), symbol(mrb, "env"));
}

// [whether the start menu should behave as without a command line, the
// "-p" project]; every later call answers true.
mrb_value get_start_project_name(mrb_state* mrb, mrb_value) {
    Game_basic_mruby_common_state* state = Game_basic_mruby_common_state::attached(mrb);
    if (state == nullptr || state->get_root_scene() == nullptr) return mrb_nil_value();
    Game_basic_start_value* start = state->get_root_scene()->get_start_value();
    mrb_value answer[] = {mrb_bool_value(start->use_default != 0),
                          mrb_str_new(mrb, start->project.data(), static_cast<mrb_int>(start->project.size()))};
    start->use_default = 1;
    return mrb_ary_new_from_values(mrb, 2, answer);
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<env>("ZoltaCommonGame", "env", instance, MRB_ARGS_NONE(), script),
};
const Method start_menu_methods[] = {
    Method::row<get_start_project_name>("ZoltaCommonGame", "get_start_project_name", instance, MRB_ARGS_NONE(), script),
};

}  // namespace

bool Game_basic_mruby_common_game_env::init_always(Game_basic_mruby_common_state& state) {
    mrb_state* mrb = state.get_mrb();
    if (mrb == nullptr || state.common_table == nullptr) return false;
    mrb_value table = mrb_hash_new(mrb);
    mrb_hash_set(mrb, table, symbol(mrb, "os"), symbol(mrb, "linux"));
    mrb_hash_set(mrb, table, symbol(mrb, "player_type"), symbol(mrb, "linux"));
    const std::string version = os_version();
    mrb_hash_set(mrb, table, symbol(mrb, "os_verison"), mrb_str_new(mrb, version.data(), version.size()));
    mrb_hash_set(mrb, table, symbol(mrb, "product_name"), mrb_str_new_lit(mrb, "no_name"));
    mrb_hash_set(mrb, mrb_obj_value(state.common_table), symbol(mrb, "env"), table);
    return Game_basic_mruby_method::define(mrb, methods);
}

bool Game_basic_mruby_common_game_env::init_start_menu(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), start_menu_methods);
}

}  // namespace zlt::game_basic
