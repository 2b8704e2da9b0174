#pragma once
#include <mruby.h>

namespace zlt::mruby {

// The interpreter's stop flag, written by the main thread and polled by the
// virtual machine on the script thread. Once set it stays set; the
// interpreter is closed after a stop.
class Mruby_stop_flag {
public:
    static void set(mrb_state* mrb) { __atomic_store_n(&mrb->external_stop, 1, __ATOMIC_RELAXED); }
    static bool is_set(const mrb_state* mrb) {
        return __atomic_load_n(&mrb->external_stop, __ATOMIC_RELAXED) != 0;
    }
};

}  // namespace zlt::mruby
