#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

#include <mruby.h>
#include <mruby/hash.h>

#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby_common/game_basic_mruby_common_held.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_context.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"

namespace zlt::game_basic {

using State = Game_basic_mruby_common_state;

State::Game_basic_mruby_common_state(Game_basic_object_mruby& host) : host(host) {}

State::~Game_basic_mruby_common_state() = default;

State* State::of(mrb_state* mrb) { return of(Game_basic_object_mruby::from(mrb)); }

State* State::of(Game_basic_object_mruby* host) {
    return host != nullptr && !host->is_stopping() ? attached(host) : nullptr;
}

State* State::attached(mrb_state* mrb) { return attached(Game_basic_object_mruby::from(mrb)); }

State* State::attached(Game_basic_object_mruby* host) {
    // The state is the one implementation of the host's view of the API.
    return host != nullptr ? static_cast<State*>(host->get_script_api()) : nullptr;
}

mrb_state* State::get_mrb() const { return host.get_mrb(); }

Game_basic_root_scene* State::get_root_scene() const { return host.root_scene; }

void State::run_frame_callbacks() {
    // A call-back may remove any entry, its own too: the walk goes by key
    // and each runs from a copy.
    for (auto it = frame_callbacks.begin(); it != frame_callbacks.end() && !host.is_stopping();) {
        const std::string key = it->first;
        Function function = it->second;
        Game_basic_mruby_protect::call(host, "per-frame call-back", [&function] { function(); });
        it = frame_callbacks.upper_bound(key);
    }
}

void State::store_fiber_mode(int mode) {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || common_table == nullptr) return;
    mrb_value table = mrb_obj_value(common_table);
    // A script may have frozen the table: the library then reads a stale
    // mode, which is its own doing; a raise here would unwind engine frames.
    if (!mrb_hash_p(table) || mrb_frozen_p(mrb_basic_ptr(table))) return;
    if (fiber_mode_symbol == 0) fiber_mode_symbol = mrb_intern_lit(mrb, "fiber_mode");
    mrb_hash_set(mrb, table, mrb_symbol_value(fiber_mode_symbol), mrb_fixnum_value(mode));
}

}  // namespace zlt::game_basic
