#include "mruby/mruby_symbol_proc.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/presym.h>
#include <mruby/proc.h>

namespace zlt::mruby {

namespace {

// The Ruby lambda's arity: one required argument and a rest.
constexpr mrb_int symbol_proc_arity = -2;

// What `__send__` and `send` run. With the call's frame made into one of
// `receiver.__send__(name, args...)`, it runs a method defined by `def` in
// that frame, as it ran under the Ruby lambda: the method may yield its
// fiber (a C call in between could not) and no interpreter is re-entered.
MRB_BEGIN_DECL
mrb_value mrb_f_send(mrb_state* mrb, mrb_value self);
MRB_END_DECL

// Whether the method may run in the frame of the proc's call. A closure
// (define_method) goes through mrb_funcall: in a frame taken over from a C
// proc the interpreter would bind its `return` and `break` to the caller's
// block.
bool runs_in_place(const mrb_method_t& method) {
    if (!MRB_METHOD_PROC_P(method)) return true;
    const RProc* proc = MRB_METHOD_PROC(method);
    return MRB_PROC_CFUNC_P(proc) || !MRB_PROC_ENV_P(proc);
}

// Spreads a call's splat Array (`block.call(*values)`, as Enumerable's
// methods call) over the frame as plain arguments, when it has room for them.
void spread(mrb_state* mrb) {
    mrb_callinfo* ci = mrb->c->ci;
    if (ci->n != 15 || ci->nk != 0 || !mrb_array_p(ci->stack[1]) || RARRAY_LEN(ci->stack[1]) >= 15) return;
    const mrb_int length = RARRAY_LEN(ci->stack[1]);
    const mrb_value block = ci->stack[2];
    mrb_stack_extend(mrb, static_cast<mrb_int>(length) + 2);
    ci = mrb->c->ci;
    const mrb_value values = ci->stack[1];
    for (mrb_int i = 0; i < length; ++i) ci->stack[1 + i] = RARRAY_PTR(values)[i];
    ci->stack[length + 1] = block;
    ci->n = static_cast<uint8_t>(length);
}

mrb_value call(mrb_state* mrb, mrb_value) {
    spread(mrb);
    mrb_callinfo* ci = mrb->c->ci;
    // The lambda's own message for a call without the receiver.
    if (ci->n == 0 && ci->nk == 0) mrb_argnum_error(mrb, 0, 1, 1);
    // The method name is the proc's one environment value: the Symbol.
    const mrb_value name = mrb_proc_cfunc_env_get(mrb, 0);
    mrb_value receiver = mrb_nil_value(), block = mrb_nil_value();
    const mrb_value* argv = nullptr;
    mrb_int argc = 0;
    const bool in_place = ci->n < 15 && ci->nk == 0;
    if (in_place) {
        // Plain positional arguments are read where they are: mrb_get_args
        // costs as much as the rest of the call.
        receiver = ci->stack[1];
        argv = ci->stack + 2;
        argc = ci->n - 1;
        block = ci->stack[ci->n + 1];
    } else {
        mrb_get_args(mrb, "o*&", &receiver, &argv, &argc, &block);
    }
    RClass* klass = mrb_class(mrb, receiver);
    const mrb_method_t method = mrb_method_search_vm(mrb, &klass, mrb_symbol(name));
    if (MRB_METHOD_UNDEF_P(method)) {
        // mrb_funcall reads method_missing's arguments before it has copied
        // them in; the call is made whole here.
        const mrb_value arguments = mrb_ary_new_from_values(mrb, argc, argv);
        mrb_ary_unshift(mrb, arguments, name);
        return mrb_funcall_with_block(mrb, receiver, MRB_SYM(method_missing), RARRAY_LEN(arguments),
                                      RARRAY_PTR(arguments), block);
    }
    if (in_place && runs_in_place(method)) {
        // The frame holds (proc, receiver, args..., block); as a send's it
        // holds (receiver, name, args..., block).
        ci->stack[0] = receiver;
        ci->stack[1] = name;
        return mrb_f_send(mrb, receiver);
    }
    // A send checks what mrb_funcall does not: a method declared without
    // arguments gets none.
    if (MRB_METHOD_NOARG_P(method) && argc > 0) mrb_argnum_error(mrb, argc, 0, 0);
    return mrb_funcall_with_block(mrb, receiver, mrb_symbol(name), argc, argv, block);
}

bool is_symbol_proc(const RProc* proc) { return MRB_PROC_CFUNC_P(proc) && MRB_PROC_CFUNC(proc) == &call; }

mrb_value to_proc(mrb_state* mrb, mrb_value self) {
    RProc* proc = mrb_proc_new_cfunc_with_env(mrb, &call, 1, &self);
    proc->flags |= MRB_PROC_STRICT;
    return mrb_obj_value(proc);
}

mrb_value arity(mrb_state*, mrb_value self) {
    const RProc* proc = mrb_proc_ptr(self);
    return mrb_fixnum_value(is_symbol_proc(proc) ? symbol_proc_arity : mrb_proc_arity(proc));
}

}  // namespace

void Mruby_symbol_proc::define(mrb_state* mrb) {
    mrb_define_method(mrb, mrb->symbol_class, "to_proc", &to_proc, MRB_ARGS_NONE());
    mrb_define_method(mrb, mrb->proc_class, "arity", &arity, MRB_ARGS_NONE());
}

}  // namespace zlt::mruby
