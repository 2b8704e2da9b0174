/*
 * Builds a Hash with symbol keys that describes the platform and stores it in the common table
 * under :env.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_game_env.h"

#include <mruby.h>
#include <mruby/hash.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

namespace zlt::game_basic {

namespace {

mrb_value symbol(mrb_state* mrb, const char* name) { return mrb_symbol_value(mrb_intern_cstr(mrb, name)); }

// "major.minor" of the kernel release ("6.1.0-18-amd64" gives "6.1").
std::string os_version() {
    // Zeros stand for whatever is not read: a failed uname gives "0.0", and a release of "6" alone
    // gives "6.0".
    utsname names{};
    unsigned major = 0;
    unsigned minor = 0;
    if (uname(&names) == 0) std::sscanf(names.release, "%u.%u", &major, &minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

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
    // Until this store only the GC arena keeps the new Hash alive; from here on the common table
    // does. Storing it last also means that scripts find either a complete Hash or none from this
    // call.
    mrb_hash_set(mrb, mrb_obj_value(state.common_table), symbol(mrb, "env"), table);
    return true;
}

}  // namespace zlt::game_basic
