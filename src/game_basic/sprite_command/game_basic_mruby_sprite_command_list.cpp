/*
 * Runs a sprite's list of script commands, one stretch per frame, and converts the script values
 * they use. The run looks up each entry's name in the executor and calls the function found, which
 * comes back to this list for its arguments and installs steps; a result of 0 means not done, and
 * the same entry is tried again in the next run. Procs and conversions made while the list runs
 * are protected, so a script error there becomes 0 or nil. The static conversions instead pass the
 * error on to the calling script.
 */
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"

#include <mruby/array.h>
#include <mruby/hash.h>

#include <string>

#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"
#include "mruby/mruby_utility_template.h"
#include "mruby/mruby_wrapper.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Utility = mruby::Mruby_utility_template<mruby::Mruby_wrapper>;

bool is_number(const mrb_value& value) { return mrb_float_p(value) || mrb_integer_p(value); }

// value itself when it is a number, else value.<method> when that gives
// one, else nil. A raise is reported (the value is then nil).
mrb_value number_of(Game_basic_object_mruby* host, const mrb_value& value, const char* method) {
    // Numbers take this way out, so plain values run no script code.
    if (is_number(value)) return value;
    mrb_value converted = Game_basic_mruby_protect::funcall(*host, value, method, 0, nullptr);
    return is_number(converted) ? converted : mrb_nil_value();
}

// Gives 0 for whatever yields no number: a raise, a missing to_f, or a to_f that returns something
// else. The host is checked first because number_of dereferences it.
float float_of(Game_basic_object_mruby* host, const mrb_value& value) {
    if (host == nullptr || host->get_mrb() == nullptr) return 0.0f;
    mrb_value number = number_of(host, value, "to_f");
    return is_number(number) ? Utility::mrb_value_to_float(host->get_mrb(), number) : 0.0f;
}

int int_of(Game_basic_object_mruby* host, const mrb_value& value) {
    if (host == nullptr || host->get_mrb() == nullptr) return 0;
    mrb_value number = number_of(host, value, "to_i");
    return is_number(number) ? Utility::mrb_value_to_int(host->get_mrb(), number) : 0;
}

// The interpreter's own conversion; a raise in its to_f or to_i goes on to
// the calling script. A number converts without a protected call.
template <class T, T (*convert)(mrb_state*, const mrb_value&)>
T for_caller(Game_basic_object_mruby* host, const mrb_value& value) {
    mrb_state* mrb = host != nullptr ? host->get_mrb() : nullptr;
    if (mrb == nullptr) return T();
    // Beyond this point script code may run, and a raise leaves this function without reaching the
    // return.
    if (is_number(value)) return convert(mrb, value);
    T result = T();
    Game_basic_mruby_protect::for_caller(mrb, [mrb, &value, &result] { result = convert(mrb, value); });
    return result;
}

}  // namespace

Game_basic_mruby_sprite_command_list::~Game_basic_mruby_sprite_command_list() = default;

mrb_state* Game_basic_mruby_sprite_command_list::get_mrb() const { return host != nullptr ? host->get_mrb() : nullptr; }

void Game_basic_mruby_sprite_command_list::run() {
    // A start request is consumed only when the list is idle. One raised during a run stays
    // pending and restarts the list from its first entry after that run has ended.
    if (running == 0) {
        if (start_requested == 0) return;
        index = 0;
        start_requested = 0;
        running = 1;
    }
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || !mrb_array_p(commands)) return;
    // Taken once, as both the lap's limit and the list's end. If a Proc shortens the Array
    // meanwhile, the missing places read as nil and are passed over.
    const mrb_int count = RARRAY_LEN(commands);
    if (count < 1) return;

    // Each round can create Ruby objects, which the arena would keep alive; restoring it per round
    // stops it from growing with the list's length.
    const int arena = mrb_gc_arena_save(mrb);
    const mrb_value name_key = mrb_symbol_value(mrb_intern_lit(mrb, "name"));
    // One lap at most: a looping list whose commands all finish at once
    // must end the frame instead of spinning.
    for (mrb_int handled = 0; handled < count;) {
        // The end is noticed before a command, not after the last one. Three instant commands
        // without loop all run in one frame with index left at 3, and running drops to 0 in the
        // next.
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
            // fetch, not get: a default block of the script's Hash is script code.
            mrb_value name = mrb_hash_fetch(mrb, entry, name_key, mrb_nil_value());
            auto function = mrb_symbol_p(name) ? executor->find(mrb_symbol(name)) : nullptr;
            // Leaving before the increment is what makes a wait work: index still points to this
            // entry. An entry with no known name counts as done.
            if (function != nullptr && function(this, entry) == 0) break;
        }
        ++index;
        ++handled;
        // A command, or the Proc it called, may have stopped the list, so the following entries
        // must not run.
        if (running == 0) break;
        mrb_gc_arena_restore(mrb, arena);
    }
    mrb_gc_arena_restore(mrb, arena);
}

// The map holds one step per type, so this replaces a step of the same type and leaves the others
// running.
void Game_basic_mruby_sprite_command_list::set_step(const boost::shared_ptr<Step>& step) {
    if (!step || steps == nullptr) return;
    (*steps)[step->get_type()] = step;
}

void Game_basic_mruby_sprite_command_list::set_commands(const mrb_value& array, const mrb_value& holder,
                                                        const mrb_value& key) {
    commands = array;
    mrb_state* mrb = get_mrb();
    // The collector does not see a reference held in a C++ member, so the Array is also stored in
    // the holder Hash, which keeps it alive while the holder itself is reachable.
    if (mrb != nullptr && mrb_hash_p(holder)) mrb_hash_set(mrb, holder, key, array);
}

// Keys are looked up as Symbols, so an entry written with String keys gives nil, the same as a
// missing key.
mrb_value Game_basic_mruby_sprite_command_list::get_value(const mrb_value& entry, const char* key) const {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || !mrb_hash_p(entry)) return mrb_nil_value();
    return mrb_hash_fetch(mrb, entry, mrb_symbol_value(mrb_intern_cstr(mrb, key)), mrb_nil_value());
}

mrb_value Game_basic_mruby_sprite_command_list::get_element(const mrb_value& array, int i) const {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr || !mrb_array_p(array)) return mrb_nil_value();
    return mrb_ary_ref(mrb, array, i);
}

float Game_basic_mruby_sprite_command_list::mrb_value_to_float(mrb_state* mrb, const mrb_value& value) {
    if (mrb == nullptr || host == nullptr) return 0.0f;
    bool failed = false;
    // A Proc is called once, at the moment of conversion, so it can give a new value each time the
    // command runs. A Proc that returns another Proc is not followed further.
    mrb_value result = mrb_proc_p(value) ? call_proc(value, &failed) : value;
    // A failed call gives nothing to convert.
    return failed ? 0.0f : float_of(host, result);
}

int Game_basic_mruby_sprite_command_list::mrb_value_to_int(mrb_state* mrb, const mrb_value& value) {
    if (mrb == nullptr || host == nullptr) return 0;
    bool failed = false;
    mrb_value result = mrb_proc_p(value) ? call_proc(value, &failed) : value;
    return failed ? 0 : int_of(host, result);
}

// For a Proc this asks the Proc object itself for to_i, which yields 0 unless it has such a
// method.
int Game_basic_mruby_sprite_command_list::plain_to_int(const mrb_value& value) {
    return int_of(host, value);
}

float Game_basic_mruby_sprite_command_list::to_float(Game_basic_object_mruby* host, const mrb_value& value) {
    return for_caller<float, &Utility::mrb_value_to_float>(host, value);
}

int Game_basic_mruby_sprite_command_list::to_int(Game_basic_object_mruby* host, const mrb_value& value) {
    return for_caller<int, &Utility::mrb_value_to_int>(host, value);
}

mrb_value Game_basic_mruby_sprite_command_list::call_proc(const mrb_value& proc, bool* failed) {
    // Cleared first so that the caller's flag is defined on the early return too, where nil counts
    // as a normal result.
    if (failed != nullptr) *failed = false;
    if (get_mrb() == nullptr) return mrb_nil_value();
    // The old mode is put back afterwards instead of a fixed one, so a call nested in another
    // leaves the outer call's mode intact.
    const int previous = host->set_fiber_mode(2);
    // Protected: a raise must never unwind through the engine's frames, nor
    // stay pending into the next script call.
    mrb_value result = Game_basic_mruby_protect::funcall(*host, proc, "call", 1, &sprite, failed);
    host->set_fiber_mode(previous);
    return result;
}

uint32_t Game_basic_mruby_sprite_command_list::frame_count(int frames, const char* command) const {
    // Values below 1 must not reach the cast: -5 would become 4294967291 frames.
    if (frames >= 1) return static_cast<uint32_t>(frames);
    system::Logger::log(system::Log_type::Warn, std::string("sprite command ") + command + " of sprite " +
                                                    std::to_string(info != nullptr ? info->id : 0) + ": frame " +
                                                    std::to_string(frames) + " is below 1, runs as 1 frame.");
    return 1;
}

uint32_t Game_basic_mruby_sprite_command_list::wait_count(int frames, const char* command) const {
    // A wait of 3 gives 4 and a wait of 0 gives 1. The cast comes before the addition, so the
    // largest int, 2147483647, becomes 2147483648 without signed overflow.
    if (frames >= 0) return static_cast<uint32_t>(frames) + 1u;
    system::Logger::log(system::Log_type::Warn, std::string("sprite command ") + command + " of sprite " +
                                                    std::to_string(info != nullptr ? info->id : 0) + ": frame " +
                                                    std::to_string(frames) + " is below 0, waits no frame.");
    // The same count as for a wait of 0.
    return 1;
}

}  // namespace zlt::game_basic
