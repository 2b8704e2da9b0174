#include "game_basic/mruby/game_basic_mruby_utility.h"

#include <mruby/array.h>
#include <mruby/debug.h>
#include <mruby/irep.h>
#include <mruby/proc.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "game_basic/mruby/game_basic_mruby_bridge.h"

namespace zlt::game_basic {

namespace {

// A Float toward zero, clamped to the 64-bit range first; NaN gives 0.
int64_t whole_number(mrb_float value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t colour_component(mrb_state* mrb, mrb_value value) {
    if (mrb_float_p(value)) return whole_number(mrb_float(value));
    if (mrb_integer_p(value)) return mrb_integer(value);
    const mrb_value converted = mrb_funcall(mrb, value, "to_i", 0);
    if (mrb_integer_p(converted)) return mrb_integer(converted);
    if (mrb_float_p(converted)) return whole_number(mrb_float(converted));
    return 0;
}

}  // namespace

std::string Game_basic_mruby_utility::get_local_path(int id, std::string root, std::string kind) {
    // Division truncates toward zero: -5 lies in the bucket 0.
    const int bucket = id / 10000 * 10000;
    return root + "/" + kind + std::to_string(bucket) + "/" + kind + std::to_string(id);
}

void Game_basic_mruby_utility::get_project_id(mrb_state* mrb, int& id, std::string& name) {
    if (mrb == nullptr || mrb->c == nullptr) return;
    const char* file_name = nullptr;
    // From the method's own frame down to the context's base frame.
    for (ptrdiff_t frame = mrb->c->ci - mrb->c->cibase; frame >= 0; --frame) {
        const RProc* proc = mrb->c->cibase[frame].proc;
        if (proc == nullptr || MRB_PROC_CFUNC_P(proc)) continue;
        file_name = mrb_debug_get_filename(mrb, proc->body.irep, 0);
        break;
    }
    if (file_name == nullptr) return;
    std::istringstream in(file_name);
    long long first = 0;
    if (!(in >> first)) return;
    if (first != 0) {
        int project = 0;
        in >> project;  // not a number: 0
        id = project;
        return;
    }
    std::string project_name;
    if (in >> project_name) name = project_name;
}

uint32_t Game_basic_mruby_utility::mrb_value_to_color(mrb_state* mrb, mrb_value value) {
    if (!mrb_array_p(value))
        Game_basic_mruby_bridge::raise(mrb, std::string("a colour is an Array of numbers, not ") +
                                                mrb_obj_classname(mrb, value));
    const int arena = mrb_gc_arena_save(mrb);
    uint32_t colour = 0;
    for (mrb_int index = 3; index >= 0; --index) {
        const uint64_t component = static_cast<uint64_t>(colour_component(mrb, mrb_ary_entry(value, index)));
        colour = (colour << 8) | static_cast<uint32_t>(component & 0xffu);
        mrb_gc_arena_restore(mrb, arena);
    }
    return colour;
}

}  // namespace zlt::game_basic
