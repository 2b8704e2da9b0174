#pragma once
#include <mruby.h>

namespace zlt::mruby {

// The interpreter's stop flag, written by the main thread and polled by the
// virtual machine on the script thread. Once set it stays set; the
// interpreter is closed after a stop. The same word carries the script
// thread's request for NoMemoryError at the next poll.
class Mruby_stop_flag {
public:
    static void set(mrb_state* mrb) { __atomic_fetch_or(&mrb->external_stop, MRB_EXTERNAL_STOP, __ATOMIC_RELAXED); }
    static bool is_set(const mrb_state* mrb) {
        return (__atomic_load_n(&mrb->external_stop, __ATOMIC_RELAXED) & MRB_EXTERNAL_STOP) != 0;
    }
    // Script thread: the next poll of the VM raises NoMemoryError (the VM
    // lowers the bit then), unless cleared before.
    static void ask_memory_error(mrb_state* mrb) {
        __atomic_fetch_or(&mrb->external_stop, MRB_EXTERNAL_MEMORY_ERROR, __ATOMIC_RELAXED);
    }
    static void clear_memory_error(mrb_state* mrb) {
        __atomic_fetch_and(&mrb->external_stop, ~MRB_EXTERNAL_MEMORY_ERROR, __ATOMIC_RELAXED);
    }
};

}  // namespace zlt::mruby
