#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"

#include <mruby/array.h>
#include <mruby/error.h>
#include <mruby/hash.h>
#include <mruby/object.h>
#include <mruby/variable.h>

#include <string>

#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"
#include "mruby/mruby_utility_template.h"
#include "mruby/mruby_wrapper.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Utility = mruby::Mruby_utility_template<mruby::Mruby_wrapper>;

struct Proc_call {
    mrb_value proc;
    mrb_value argument;
};

mrb_value call_body(mrb_state* mrb, void* data) {
    auto* call = static_cast<Proc_call*>(data);
    return mrb_funcall_argv(mrb, call->proc, mrb_intern_lit(mrb, "call"), 1, &call->argument);
}

}  // namespace

Game_basic_mruby_sprite_command_list::~Game_basic_mruby_sprite_command_list() = default;

mrb_state* Game_basic_mruby_sprite_command_list::get_mrb() const { return wrapper != nullptr ? wrapper->mrb : nullptr; }

void Game_basic_mruby_sprite_command_list::run() {
    if (running == 0) {
        if (start_requested == 0) return;
        index = 0;
        start_requested = 0;
        running = 1;
    }
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || !mrb_array_p(commands)) return;
    const mrb_int count = RARRAY_LEN(commands);
    if (count < 1) return;

    const int arena = mrb_gc_arena_save(mrb);
    const mrb_sym name_key = mrb_intern_lit(mrb, "name");
    // One lap at most: a looping list whose commands all finish at once
    // must end the frame instead of spinning.
    for (mrb_int handled = 0; handled < count;) {
        if (index >= count) {
            if (loop == 0) {
                running = 0;
                break;
            }
            index = 0;
        }
        // Read afresh each time: a Proc may have changed the Array.
        mrb_value entry = mrb_array_p(commands) ? mrb_ary_ref(mrb, commands, index) : mrb_nil_value();
        if (mrb_hash_p(entry) && executor != nullptr) {
            mrb_value name = mrb_hash_get(mrb, entry, mrb_symbol_value(name_key));
            auto function = mrb_symbol_p(name) ? executor->find(mrb_symbol(name)) : nullptr;
            if (function != nullptr && function(this, entry) == 0) break;
        }
        ++index;
        ++handled;
        if (running == 0) break;
        mrb_gc_arena_restore(mrb, arena);
    }
    mrb_gc_arena_restore(mrb, arena);
}

void Game_basic_mruby_sprite_command_list::set_step(const boost::shared_ptr<Step>& step) {
    if (!step || steps == nullptr) return;
    (*steps)[step->get_type()] = step;
}

mrb_value Game_basic_mruby_sprite_command_list::get_value(const mrb_value& entry, const char* key) const {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || !mrb_hash_p(entry)) return mrb_nil_value();
    return mrb_hash_get(mrb, entry, mrb_symbol_value(mrb_intern_cstr(mrb, key)));
}

mrb_value Game_basic_mruby_sprite_command_list::get_element(const mrb_value& array, int i) const {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || !mrb_array_p(array)) return mrb_nil_value();
    return mrb_ary_ref(mrb, array, i);
}

float Game_basic_mruby_sprite_command_list::mrb_value_to_float(mrb_state* mrb, const mrb_value& value) {
    if (mrb == nullptr) return 0.0f;
    if (!mrb_proc_p(value)) return Utility::mrb_value_to_float(mrb, value);
    bool failed = false;
    mrb_value result = call_proc(value, &failed);
    // A failed call returns its exception; asking that for to_f would raise
    // again over the error just reported.
    return failed ? 0.0f : Utility::mrb_value_to_float(mrb, result);
}

int Game_basic_mruby_sprite_command_list::mrb_value_to_int(mrb_state* mrb, const mrb_value& value) {
    if (mrb == nullptr) return 0;
    if (!mrb_proc_p(value)) return Utility::mrb_value_to_int(mrb, value);
    bool failed = false;
    mrb_value result = call_proc(value, &failed);
    return failed ? 0 : Utility::mrb_value_to_int(mrb, result);
}

mrb_value Game_basic_mruby_sprite_command_list::call_proc(const mrb_value& proc, bool* failed) {
    if (failed != nullptr) *failed = false;
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr) return mrb_nil_value();
    Proc_call call{proc, sprite};
    mrb_bool error = FALSE;
    set_fiber_mode(2);
    // Protected, so that a raise never unwinds through the engine's frames
    // when a blocking script call runs this frame from inside the interpreter.
    mrb_value result = mrb_protect_error(mrb, &call_body, &call, &error);
    set_fiber_mode(0);
    if (error) {
        // Left pending, as for any script call, for the error report.
        if (mrb_exception_p(result)) mrb->exc = mrb_obj_ptr(result);
        if (failed != nullptr) *failed = true;
    }
    wrapper->check_exception();
    return result;
}

uint32_t Game_basic_mruby_sprite_command_list::frame_count(int frames, const char* command) const {
    if (frames >= 1) return static_cast<uint32_t>(frames);
    system::Logger::log(system::Log_type::Warn, std::string("sprite command ") + command + " of sprite " +
                                                    std::to_string(info != nullptr ? info->id : 0) + ": frame " +
                                                    std::to_string(frames) + " is below 1, runs as 1 frame.");
    return 1;
}

uint32_t Game_basic_mruby_sprite_command_list::wait_count(int frames, const char* command) const {
    if (frames >= 0) return static_cast<uint32_t>(frames) + 1u;
    system::Logger::log(system::Log_type::Warn, std::string("sprite command ") + command + " of sprite " +
                                                    std::to_string(info != nullptr ? info->id : 0) + ": frame " +
                                                    std::to_string(frames) + " is below 0, waits no frame.");
    return 1;
}

void Game_basic_mruby_sprite_command_list::set_fiber_mode(int mode) {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr) return;
    const mrb_sym table_name = mrb_intern_lit(mrb, "ZoltaCommonTable");
    mrb_value object_class = mrb_obj_value(mrb->object_class);
    if (!mrb_const_defined(mrb, object_class, table_name)) return;
    mrb_value table = mrb_const_get(mrb, object_class, table_name);
    if (!mrb_hash_p(table) || mrb_frozen_p(mrb_basic_ptr(table))) return;
    mrb_hash_set(mrb, table, mrb_symbol_value(mrb_intern_lit(mrb, "fiber_mode")), mrb_fixnum_value(mode));
}

}  // namespace zlt::game_basic
