#pragma once

struct mrb_state;

namespace zlt::mruby {

// Symbol#to_proc in C. The interpreter's own is a Ruby lambda taking
// (obj, *args, **opts, &block) that calls obj.__send__: every call of it
// makes its rest Array, its option Hash and the send's argument Array, so
// `sprites.each(&:move)` fed the collector several objects a sprite a frame.
// This one calls the method on the first argument with no allocation for
// positional arguments, running a `def` method in the call's own frame as
// the lambda's send did (the method may yield its fiber), and answers what
// the Ruby lambda answers to lambda? (true), arity (-2) and a call without
// arguments (ArgumentError). Keyword arguments reach the method as a last
// Hash, as they did under older interpreters' lambda (obj, *args, &block).
// Proc#arity is replaced by one that knows these procs and is the
// interpreter's own for every other.
class Mruby_symbol_proc {
public:
    static void define(mrb_state* mrb);
};

}  // namespace zlt::mruby
